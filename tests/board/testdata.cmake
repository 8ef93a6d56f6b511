# The cases that read the test data (cmake/TestData.cmake): they boot the free ROMs or play the test
# tape.
brinvale_testdata_cases(testdata NEEDS roms-free media CASES
  MemoryRoms.*
  TAPTestTape.*)
