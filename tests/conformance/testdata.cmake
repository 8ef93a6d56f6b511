# The cases that read the test data (cmake/TestData.cmake): the runner's parts on machines booted
# from the free ROMs, some with a disk of the media; and the test KERNAL, BASIC and DOS measured on a
# machine with the test KERNAL (cmake/TestKernal.cmake). The test DOS's controller runs on a drive
# alone and needs no data.
brinvale_testdata_cases(testdata NEEDS roms-free media CASES
  ProgramRunner.*
  HangVerdict.*
  BootedMachines.*
  RomSet.*
  RoundTrip.*
  PictureCapture.*)
brinvale_testdata_cases(test_kernal NEEDS roms-free ${BRINVALE_TEST_KERNAL} ${BRINVALE_TEST_BASIC} CASES
  TestKernal.*
  TestBasic.*
  TestDos.*)
