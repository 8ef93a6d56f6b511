# The cases that read the test data (cmake/TestData.cmake): they run drives beside a machine booted
# from the free ROMs or read the test disk.
brinvale_testdata_cases(testdata NEEDS roms-free media CASES
  D1541State.ChunkRoundTripsAndOutOfRangeFieldsRefuseItWhole
  D1541State.OnSecondaryAddressAnswersTheStatus
  D1541State.HeadTravelAndWrittenTracksGoOnAfterALoad
  D1541State.InterruptLineLoadsAsItStoodAndOlderChunksTakeTheChips
  BusRoundTrip.RelativeDelayIsThatOfARealDrive
  D1541Mount.*
  Drive1571.*
  DiskImages.FailedSaveLeavesTheOldFileAndReportsPerFormat
  DiskFiles.DamagedChainsEndWithAMessage
  DiskFiles.MutatedTestDiskNeverHangsOrCrashes
  Drive1571Load.*
  DriveFastPath.DriveRunInStretchesMatchesTheDriveRunCycleByCycle
  DriveFastPath.ChipReadsBetweenQuietStretchesSeeTheInstructionsCycle
  DriveFastPath.ALoneDriveRunsBehindAndCatchesUpBeforeTheMachineSeesTheLines
  DriveLoad.*
  DriveSession.*
  DriveAttach.*
  DriveModelsLoad.*
  ModelMachine.*
  GCRDiskSurface.ATrackIsFormattedAsTheDosFormatsItInOneTurnOfItsZone
  GCRDiskSurface.SectorZeroMovesOnFromTrackToTrackByTheDosEraseLeftOver
  GCRDiskSurface.TheDiskTurnsAt300RpmWithTheBitCellOfItsZone
  GCRDiskSurface.QuietCyclesEndJustBeforeTheNextByteInEveryZone
  GCRDiskSurface.WrittenSectorsReachTheImageAndDamagedOnesDoNot
  GCRDiskSurface.TheHeadReachesTrack42AndHalfTracksOfABlockImageAreBlank
  GCRDiskSurface.AStepKeepsTheAngleOfTheTurningDisk)

# The disk images of the test programs and the media folder, found by walking the data.
brinvale_testdata_cases(images NEEDS testprogs media CASES
  DamagedImageWrites.TestDataImagesStayWritable)
