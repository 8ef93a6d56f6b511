# The cases that read the test data (cmake/TestData.cmake): most targets' seeds are made from the
# media and the test programs, and the whole-machine targets run on the free ROMs, as do the kept
# inputs of the program target and of both cores' state targets. The seeds of the config, T64,
# IDE64 and monitor parsers are made without the data.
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
  Targets/FuzzRegressions.SeedsRunWithoutFault/monitor
  Targets/FuzzRegressions.SeedsRunWithoutFault/cartridge_parse
  Targets/FuzzRegressions.SeedsRunWithoutFault/tap_parse
  Targets/FuzzRegressions.SeedsRunWithoutFault/program_parse
  Targets/FuzzRegressions.SeedsRunWithoutFault/disk_parse
  Targets/FuzzRegressions.SeedsRunWithoutFault/state_parse
  Targets/FuzzRegressions.ReplayWithoutFault/state
  Targets/FuzzRegressions.ReplayWithoutFault/state_early
  Targets/FuzzRegressions.ReplayWithoutFault/state_video
  Targets/FuzzRegressions.ReplayWithoutFault/state_video_early
  Targets/FuzzRegressions.SeedsRunWithoutFault/state_video
  Targets/FuzzRegressions.SeedsRunWithoutFault/state_video_early
  Targets/FuzzRegressions.SeedsRunWithoutFault/state_parse_early
  Targets/FuzzRegressions.SeedsRunWithoutFault/disk_parse_early
  Targets/FuzzRegressions.SeedsRunWithoutFault/cartridge_parse_early
  Targets/FuzzRegressions.SeedsRunWithoutFault/program_parse_early)
