# The cases that read the test data (cmake/TestData.cmake): each target's seeds are made from the
# media
# and the test programs and run on a machine booted from the free ROMs, as are the kept inputs of
# the
# program target. The config target's seeds need no data.
brinvale_testdata_cases(testdata NEEDS roms-free media testprogs CASES
  Targets/FuzzRegressions.ReplayWithoutFault/program
  Targets/FuzzRegressions.SeedsRunWithoutFault/cartridge
  Targets/FuzzRegressions.SeedsRunWithoutFault/tap
  Targets/FuzzRegressions.SeedsRunWithoutFault/t64
  Targets/FuzzRegressions.SeedsRunWithoutFault/program
  Targets/FuzzRegressions.SeedsRunWithoutFault/disk
  Targets/FuzzRegressions.SeedsRunWithoutFault/ide64
  Targets/FuzzRegressions.SeedsRunWithoutFault/state
  Targets/FuzzRegressions.SeedsRunWithoutFault/state_early
  Targets/FuzzRegressions.SeedsRunWithoutFault/monitor)
