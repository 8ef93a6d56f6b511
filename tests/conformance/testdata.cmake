# The cases that read the test data (cmake/TestData.cmake): the runner's parts on machines booted
# from
# the free ROMs, and the test KERNAL and BASIC measured against them (cmake/TestKernal.cmake).
brinvale_testdata_cases(testdata NEEDS roms-free CASES
  ProgramRunner.*
  BootedMachines.*
  RomSet.*
  PictureCapture.*)
brinvale_testdata_cases(test_kernal NEEDS roms-free ${BRINVALE_TEST_KERNAL} ${BRINVALE_TEST_BASIC} CASES
  TestKernal.*
  TestBasic.*)
