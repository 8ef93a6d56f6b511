/*
 * Drives whole-machine tests of the 1571 and 1581: attaching, creating and ejecting disks, writing
 * changes back, refusing bad ROMs and restoring saved states. A fixture boots a PAL machine
 * configured through option text and makes a blank D81 for each test. Menu tests post an action,
 * let the bridge process it and check the snapshot built afterwards; the other tests call the
 * media manager or the computer directly. Write-back is checked by comparing whole image files
 * with expected bytes, so a stray change elsewhere in the image fails too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/EmulatorUI.h"
#include "frontend/UIBridge.h"
#include "frontend/UiAction.h"
#include "iec/D1571.h"
#include "iec/D1581.h"
#include "iec/DiskFactory.h"
#include "machine/MediaManager.h"
#include "program/ProgramOptions.h"
#include "tests/iec/DriveMachineSupport.h"
#include "tests/iec/DriveRomSupport.h"

namespace fs = std::filesystem;
namespace po = boost::program_options;

namespace {

// Posting alone is not enough: processCommands has to run before the snapshot is built, or the
// snapshot would show the state before the action. No frame runs in between, so callers see the
// action's direct result.
UiStatusSnapshot runOne(BootedMachine& m, const UiAction& action) {
    m.parts().emulatorUI->postAction(action);
    m.parts().uiBridge->processCommands();
    return m.parts().uiBridge->buildSnapshot();
}

// The tests pass device numbers 8 to 11 as the drive, and 1, 2 or 3 as the model for a 1541, 1571
// or 1581. Ejecting passes model 0, as the device number alone picks the drive.
UiAction diskAction(UiActionKind kind, int drive, int model, const std::string& path) {
    UiAction action = UiAction::of(kind);
    action.drive = drive;
    action.driveModel = model;
    action.path = path;
    return action;
}

// A machine whose "commodore.cfg" names the project's 1541, 1571 and 1581 test ROMs.
struct ModelMachine : ::testing::Test {
    // The test ROMs have to be in the scratch folder before the option text names their paths, and
    // the configuration has to be applied before the boot. A failed boot is only recorded with
    // EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    ModelMachine() : machine(dir) {
        rom1581 = testDriveRom(dir, "drive1581_sectors");
        rom1571 = testDriveRom(dir, "drive1571_paths");
        std::istringstream config("c64.Video.MODE=PAL\nc64.Kernal.ROM=" + BootedMachine::romPath("kernal_generic.rom") +
                                  "\nc64.BASIC.ROM=" + BootedMachine::romPath("basic_generic.rom") +
                                  "\nc64.CHAR.ROM=" + BootedMachine::romPath("chargen_openroms.rom") +
                                  "\n1541.LO.ROM=" + DriveMachine::testRom("lo") + "\n1541.HI.ROM=" +
                                  DriveMachine::testRom("hi") + "\n1571.ROM=" + rom1571 + "\n1581.ROM=" + rom1581 + "\n");
        po::variables_map values;
        // The final true lets the parser accept option names that configFileOptions does not
        // register, instead of throwing.
        po::store(po::parse_config_file(config, ProgramOptions::configFileOptions(), true), values);
        po::notify(values);
        ProgramOptions::applyConfiguration(*machine.computer, values);
        EXPECT_GT(machine.bootToReady(), 0);
        d81 = dir.file("work.d81");
        DiskFactory().createBlankImage(d81, DiskImageType::D81, "WORK", "81");
    }
    // Null means either an empty slot or a drive of another model, so tests of an eject also check
    // the snapshot's present flag.
    D1581* drive(int device) { return dynamic_cast<D1581*>(machine.parts().drives[size_t(device)].get()); }
    MediaManager& media() { return *machine.parts().mediaManager; }

    // Declared before the machine because members are built in order: the machine's constructor
    // copies the test disk into this folder. Destruction runs the other way, so the folder
    // outlives the machine.
    ScratchDir dir;
    DriveMachine machine;
    std::string rom1571;
    std::string rom1581;
    std::string d81;
};

TEST_F(ModelMachine, MenuActionsReachThe1581) {
    UiStatusSnapshot shown = runOne(machine, diskAction(UiActionKind::InsertDisk, 9, 3, d81));
    ASSERT_NE(drive(9), nullptr);
    EXPECT_TRUE(shown.failureMessages.empty());
    // The snapshot counts drives from device 8, so device 9 is entry 1, while the machine's own
    // drives array is indexed by the device number itself.
    EXPECT_TRUE(shown.drives[1].present);
    EXPECT_EQ(shown.drives[1].driveModel, 3);
    EXPECT_EQ(shown.drives[1].modelName, "1581");
    EXPECT_TRUE(shown.drives[1].diskPresent);
    EXPECT_EQ(shown.drives[1].imagePath, d81);
    EXPECT_EQ(shown.drives[1].track, 18);
    for (int frame = 0; frame < 5; ++frame) machine.session->runFrame();
    EXPECT_NE(drive(9)->processor().pc, 0) << "the drive runs its ROM";

    const std::string blank = dir.file("blank.D81");
    shown = runOne(machine, diskAction(UiActionKind::CreateDisk, 10, 3, blank));
    // 80 tracks of 40 blocks of 256 bytes make 819200.
    EXPECT_EQ(fs::file_size(blank), 819200u);
    EXPECT_EQ(shown.drives[2].driveModel, 3);
    EXPECT_EQ(shown.drives[2].imagePath, blank);

    shown = runOne(machine, diskAction(UiActionKind::InsertDisk, 9, 3, dir.file("missing.d81")));
    EXPECT_FALSE(shown.failureMessages.empty());
    EXPECT_EQ(drive(9)->mountedImagePath(), d81) << "a refused image keeps the old disk";

    // Ejecting takes the whole drive out of its slot, not just the disk.
    shown = runOne(machine, diskAction(UiActionKind::EjectDisk, 9, 0, ""));
    EXPECT_FALSE(shown.drives[1].present);
    EXPECT_EQ(drive(9), nullptr);
}

TEST_F(ModelMachine, MenuActionsReachThe1571) {
    const std::string d71 = dir.file("disk.D71");
    DiskFactory().createBlankImage(d71, DiskImageType::D71, "SIDES", "71");
    UiStatusSnapshot shown = runOne(machine, diskAction(UiActionKind::InsertDisk, 8, 2, d71));
    auto* drive = dynamic_cast<D1571*>(machine.parts().drives[8].get());
    ASSERT_NE(drive, nullptr);
    EXPECT_TRUE(drive->doubleSided());
    EXPECT_EQ(shown.drives[0].driveModel, 2);
    EXPECT_EQ(shown.drives[0].modelName, "1571");
    EXPECT_EQ(shown.drives[0].imagePath, d71);
    EXPECT_EQ(shown.drives[0].track, 18);

    shown = runOne(machine, diskAction(UiActionKind::InsertDisk, 8, 2, machine.diskPath));
    EXPECT_EQ(shown.drives[0].imagePath, machine.diskPath) << "a D64 goes into a 1571 too";
    // The pointer was fetched before the D64 went in, so this check relies on the slot keeping the
    // same D1571 object when a second image of the same model is inserted.
    EXPECT_FALSE(drive->doubleSided());

    const std::string blank = dir.file("blank.d71");
    shown = runOne(machine, diskAction(UiActionKind::CreateDisk, 11, 2, blank));
    // Two sides of 683 blocks of 256 bytes make 349696.
    EXPECT_EQ(fs::file_size(blank), 349696u);
    EXPECT_EQ(shown.drives[3].driveModel, 2);
    for (int frame = 0; frame < 5; ++frame) EXPECT_TRUE(machine.session->runFrame());
    shown = runOne(machine, diskAction(UiActionKind::EjectDisk, 11, 0, ""));
    EXPECT_FALSE(shown.drives[3].present);
}

TEST_F(ModelMachine, QuitWritesBothModelsBack) {
    const std::string d71 = dir.file("quit.d71");
    DiskFactory().createBlankImage(d71, DiskImageType::D71, "QUIT", "71");
    media().disks.attachDisk(8, 2, d71);
    media().disks.attachDisk(9, 3, d81);
    auto* drive71 = dynamic_cast<D1571*>(machine.parts().drives[8].get());
    ASSERT_NE(drive71, nullptr);
    ASSERT_NE(drive(9), nullptr);
    std::vector<uint8_t> pattern(512);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i * 11 + 7);
    // Track 60 is side 1's track 25, since side 1 starts after track 35. Only the first half of
    // the pattern goes here, as a 1571 sector holds 256 bytes.
    ASSERT_TRUE(drive71->sectors.writeSector(60, 2, pattern.data(), 256));
    ASSERT_TRUE(drive(9)->mechanics.writeSector(79, 10, pattern.data(), 512));
    std::vector<uint8_t> expected71 = fileBytesOf(d71);
    std::vector<uint8_t> expected81 = fileBytesOf(d81);
    std::copy_n(pattern.begin(), 256, expected71.begin() + (683 + 17 * 21 + 7 * 19 + 2) * 256);  // side 1, its track 25
    // Cylinder 79 counts from 0 and is the image's track 80; sector 10 counts from 1 and holds two
    // 256-byte blocks, so it starts at block (10 - 1) * 2 = 18.
    std::copy(pattern.begin(), pattern.end(), expected81.begin() + ((80 - 1) * 40 + 18) * 256);
    machine.parts().emulatorUI->postAction(UiAction::of(UiActionKind::Quit));
    machine.parts().uiBridge->processCommands();
    EXPECT_EQ(fileBytesOf(d81), expected81);
    EXPECT_EQ(fileBytesOf(d71), expected71);
}

TEST_F(ModelMachine, BadRomsLeaveTheSlotEmptyAndTheMachineRunning) {
    writeFileBytes(dir.file("odd.rom"), std::vector<uint8_t>(20000, 0xEA));
    const std::pair<std::string, std::string> roms[] = {
        {dir.file("odd.rom"), " is 20000 bytes, where the ROM has 32768 or 16384 bytes"},
        {dir.file("absent.rom"), " cannot be opened: No such file or directory"},
    };
    // The ROM path is set before stderr is captured, and the message is expected from creating the
    // disk, when a drive is first needed.
    for (const auto& [rom, why] : roms) {
        machine.computer->set1581Rom(rom);
        const std::string blank = dir.file("new.d81");
        testing::internal::CaptureStderr();
        UiStatusSnapshot shown = runOne(machine, diskAction(UiActionKind::CreateDisk, 9, 3, blank));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Unable to start drive, ROM not loaded!"), std::string::npos) << err;
        // Once, saying why.
        EXPECT_NE(err.find("model 1581, 1581.ROM '" + rom + "': " + rom + why + "\n"), std::string::npos) << err;
        // The first and last match being at the same place proves that the message appears exactly
        // once.
        EXPECT_EQ(err.find("Unable to start drive"), err.rfind("Unable to start drive")) << err;
        // The blank disk is made all the same: the window says why no drive took it, then that it is
        // in no drive.
        ASSERT_EQ(shown.failureMessages.size(), 2u);
        EXPECT_NE(shown.failureMessages[0].find("Unable to start drive, ROM not loaded!"), std::string::npos);
        EXPECT_EQ(shown.failureMessages[1], "Drive 9: the blank disk '" + blank + "' was made but is in no drive");
        EXPECT_FALSE(shown.drives[1].present);
        EXPECT_EQ(fs::file_size(blank), 819200u);
        // Both rounds use the same file name, so the image is removed to make the next round
        // create its own.
        fs::remove(blank);
        EXPECT_TRUE(machine.session->runFrame());
    }
}

TEST_F(ModelMachine, StateBringsBothDrivesBack) {
    media().disks.attachDisk(8, 1, machine.diskPath);
    media().disks.attachDisk(9, 3, d81);
    ASSERT_NE(drive(9), nullptr);
    const std::string state = dir.file("machine.sav");
    ASSERT_TRUE(machine.computer->saveState(state));

    DriveMachine fresh(dir);
    // The 1541 ROMs come from DriveMachine's constructor, but the 1581 ROM must be set by hand
    // before loadState can bring that drive back.
    fresh.computer->set1581Rom(rom1581);
    ASSERT_GT(fresh.bootToReady(), 0);
    ASSERT_TRUE(fresh.computer->loadState(state));
    ASSERT_NE(fresh.drive(8), nullptr);
    EXPECT_EQ(fresh.drive(8)->mountedImagePath(), machine.diskPath);
    auto* restored = dynamic_cast<D1581*>(fresh.parts().drives[9].get());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->mountedImagePath(), d81);
    EXPECT_TRUE(fresh.session->runFrame());
}

// A save that cannot write its file keeps the old file, the change and the disk; the next flush that
// can write does.
TEST_F(ModelMachine, FailedSavesKeepFileChangeAndDisk) {
    media().disks.attachDisk(9, 3, d81);
    D1581* d = drive(9);
    ASSERT_NE(d, nullptr);
    const std::vector<uint8_t> original = fileBytesOf(d81);
    std::vector<uint8_t> pattern(512);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i ^ 0x5A);
    ASSERT_TRUE(d->mechanics.writeSector(4, 7, pattern.data(), 512));
    // A directory under the temporary name blocks the save without touching the image itself.
    fs::create_directory(d81 + ".tmp");
    testing::internal::CaptureStderr();
    media().disks.flushDrives();
    media().disks.detachDrive(9);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("unable to save"), std::string::npos) << err;
    EXPECT_EQ(fileBytesOf(d81), original);
    // The detach is refused while the change is unsaved; comparing pointers first also makes sure
    // that d is still the drive in the slot before it is used below.
    ASSERT_EQ(drive(9), d) << "the drive and its disk stay";
    EXPECT_TRUE(d->hasDisk());
    EXPECT_TRUE(d->disk()->modified);

    fs::remove(d81 + ".tmp");
    media().disks.flushDrives();
    std::vector<uint8_t> expected = original;
    // Cylinder 4 is track 5, and sector 7 starts at block (7 - 1) * 2 = 12, giving byte offset
    // (160 + 12) * 256 = 44032.
    std::copy(pattern.begin(), pattern.end(), expected.begin() + ((5 - 1) * 40 + 12) * 256);
    EXPECT_EQ(fileBytesOf(d81), expected);
}

}  // namespace
