# The cases that read the test data (cmake/TestData.cmake): they run programs on a machine booted
# from the free ROMs.
brinvale_testdata_cases(testdata NEEDS roms-free CASES
  VicProgram.*)
