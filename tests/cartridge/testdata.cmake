# The cases that read the test data (cmake/TestData.cmake): they run cartridges on a machine booted
# from the free ROMs or read the sample image of the media.
brinvale_testdata_cases(testdata NEEDS roms-free media CASES
  ActionReplayMachine.*
  FinalCartridgeMachine.*
  FreezeMomentMachine.*
  GameCartridgeMachine.*
  RealCartridgeImages.*
  RetroReplayMachine.*
  RetroReplay.SharedNordicReplayImage
  ReuMachine.*)
