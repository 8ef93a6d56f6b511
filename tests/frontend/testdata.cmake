# The cases that read the test data (cmake/TestData.cmake): they type into a machine booted from the
# free ROMs.
brinvale_testdata_cases(testdata NEEDS roms-free CASES
  TypingTest.*)
