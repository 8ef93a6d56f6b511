# The cases that read the test data (cmake/TestData.cmake): they run both programs on the free ROMs
# or with the media.
brinvale_testdata_cases(testdata NEEDS roms-free media CASES
  BootMediaRecord.*
  BusyStateRoundTrip.*
  CIAChecks.ProgramReadsTimersInterruptFlagsAndRunningClocks
  CartridgeInsert.*
  CartridgeEject.*
  CiaCommand.*
  Sectors1581Machine.*
  DriveChips.A1541EchoesClkOntoDataForTheC64
  DriveChips.A1541CatchesTrack18HeadersAfterSync
  HostKeys.*
  Fields/HostileState.*
  HostileStateBounds.*
  HostileMachineState.*
  JamMachine.*
  Resets.*
  ProgramMedia.*
  ProgramDoors.*
  ProgramPlacement.*
  RefusalMessages.*
  TapeLoad.*
  StateLoad.*
  StateRollback.*
  MenuColdReset.*
  OneDiskOneWriter.*
  MonitorListing.*
  ProgramStart.FreeRomsReachReadyHeadless
  VideoStandards/QuickTyping.*
  RunLoop.*
  SpanLoop.*
  TypedLine.*
  VicPicture.*
  VicStandardLoad.*
  VicFetchMapCommand.*
  VicStateRoundTrip.RuntimeChunkOfALaterVersionIsRefusedWhole
  WindowLayout.*)
