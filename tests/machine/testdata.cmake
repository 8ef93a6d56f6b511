# The cases that read the test data (cmake/TestData.cmake): they boot the free ROMs or read the
# media.
brinvale_testdata_cases(testdata NEEDS roms-free media CASES
  StateFuzz.*
  CartridgeMachine.*
  CartridgePrograms.*
  ChipTimingPrograms.*
  RunLoop.*
  MediaRecord.CartridgeAndProgramAreNotSupportedYetAndTapeIsInserted
  MediaRecord.TapeFromTheCommandLineIsInsertedAndT64StartsItsProgram
  FreezerMachine.*
  IDE64Machine.*
  ImageHolders.*
  Ide64StateFuzz.*
  MachineBoot.*
  MachineFrame.*
  MediaDrives.DiskRequestsChangeNothingAndOnlyFittingOnesAnswer
  MediaDrives.DetachDriveEjectsAndRemovesTheDrive
  MediaDrives.CartridgeControlsAndIde64AnswerUntilTheirHardwareExists
  EmulatorProcess.RomThatCannotBeLoadedEndsStartUp
  MenuWindowInside.*
  MenuWindow.*
  MonitorChipCommandsFuzz.*
  ProgramStart.*
  ResetControllerTest.*
  StateDriveRollback.*
  StateManagerTest.*
  StateBetweenCycles.DriveClockPhaseGoesOnAfterALoad
  StateBetweenCycles.LineInProgressDrawsTheWritesItTookBeforeTheSave
  StateBetweenCycles.ADriveThatComesWithTheFileTakesItsPlaceOnTheBus
  StateSerialBus.CommandLevelLoadsAsItWasSaved
  UIBridgeKinds.EachKindReachesItsTarget
  UIBridgeKinds.GameControllerKindsRouteTheTwoPads
  UIBridgeKinds.UnassignedKindsDoNothingAndLaterActionsStillRun
  UIBridgeKinds.SaveStateLeavesThePauseAsTheUserHasIt
  UIBridgeKinds.FailuresOfAPassAreReportedAndTheMachineRunsOn
  UIBridgeKinds.DiskKindsMakeAndRemoveDrives
  XvfbScreenshot.*)
