# The cases that read the test data (cmake/TestData.cmake): they boot the early core on the free
# ROMs or read the media.
brinvale_testdata_cases(testdata NEEDS roms-free media CASES
  Early1581Menu.*
  EarlyCiaPorts.DatasetteReadLineRaisesFlag
  EarlyCiaMachine.*
  EarlyCiaState.RealSaveHoldsTheFieldsAtTheirOffsets
  EarlyCiaState.MachineSaveRestoresAndDamagedFilesChangeNothing
  EarlyCartridgeLoading.OnlyTheResetButtonPowersTheIDE64On
  EarlyCartridgeLoading.IDE64ThroughAMachineSaveState
  EarlyCartridgeLoading.HostileIDE64FieldsAreRefusedAndNamed
  EarlyCiaCommand.*
  EarlyDriveCommand.*
  EarlyDriveLines.MountLeavesTheInterruptLineForTheNextCycle
  EarlyMonitorListing.*
  EarlyMonitorCommands.*
  EarlyProgram.BootsTheFreeRomsToReady
  StateFuzz.*
  EarlyMenuWindowInside.*
  EarlyMenuWindow.*
  EarlyUIBridge.MediaAndInputKindNumbersReachTheMachine
  EarlyUIBridge.DiskKindsUseA1541ForModelsNoDriveHas
  EarlyUIBridge.LoadingAProgramTakesTheCartridgeOut
  EarlyUIBridge.PadKindsNeedTheirPad
  EarlyUIBridge.SwitchesAndButtonsOnlyWhileACartridgeIsAttached
  EarlyFetchMap.*)
