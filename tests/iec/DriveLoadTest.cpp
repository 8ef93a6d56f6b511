/*
 * Runs a whole emulated machine with a drive and checks what arrives at both ends: the text and
 * memory after typed LOAD commands, and the bytes of the image file after the drive has written a
 * sector. The fixture boots the machine and attaches the test disk to drive 8, and tests of
 * missing or refused drives build their own machine. Writes go through the drive's RAM and come
 * back as a comparison of the complete image with the pristine test disk. Nothing advances unless
 * a test runs frames, so every wait is a loop with a frame limit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/iec/DriveMachineSupport.h"

namespace {

// A path that cannot be opened gives an empty vector rather than an error, so a missing file shows
// up as a failed comparison or size check.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The test's own reading of a D64 file: the chain from the directory entry's first block.
std::vector<uint8_t> d64File(const std::vector<uint8_t>& image, uint8_t track, uint8_t sector) {
    // Tracks count from 1 and hold 21, 19, 18 or 17 sectors depending on their zone. Track 17,
    // sector 0 has 16 * 21 = 336 blocks before it and so starts at byte 86016.
    auto offset = [](unsigned t, unsigned s) {
        size_t blocks = 0;
        for (unsigned i = 1; i < t; ++i) blocks += i < 18 ? 21 : i < 25 ? 19 : i < 31 ? 18 : 17;
        return (blocks + s) * 256;
    };
    std::vector<uint8_t> data;
    // Track 0 in a block's link ends the chain. A 35-track image has 683 blocks, so the limit of
    // 700 lets any proper chain finish and still stops one that loops.
    for (int guard = 0; track != 0 && guard < 700; ++guard) {
        const uint8_t* block = image.data() + offset(track, sector);
        // In the last block, byte 1 is the index of the last used byte instead of a sector. A
        // 25-byte file has 26 there, so bytes 2 to 26 are copied.
        const size_t end = block[0] != 0 ? 256 : size_t(block[1]) + 1;
        data.insert(data.end(), block + 2, block + end);
        track = block[0];
        sector = block[1];
    }
    return data;
}

// Boots before attaching, so each test starts at the BASIC prompt with the test disk's copy in
// drive 8.
struct DriveSession : ::testing::Test {
    DriveSession() : machine(dir) {
        EXPECT_GT(machine.bootToReady(), 0);
        machine.parts().mediaManager->disks.attachDisk(8, 1, machine.diskPath);
    }
    // Runs until the drive's test ROM has carried out a write request, then idles a little.
    void writeSector(uint8_t track, uint8_t sector, uint8_t seed) {
        D1541Memory& map = machine.drive()->memoryMap();
        for (int frame = 0; frame < 10; ++frame) machine.session->runFrame();  // the ROM is idle
        // The pattern wraps at 256, and because 7 is odd all 256 byte values occur once. A shifted
        // or repeated byte therefore cannot match by chance.
        for (int i = 0; i < 256; ++i) map.ram[size_t(0x300 + i)] = uint8_t(seed + i * 7);
        map.ram[0x281] = track;
        map.ram[0x282] = sector;
        // The result byte is cleared first because the loop below takes any nonzero value as the
        // end of the job; a 1 left by an earlier write would end it at once.
        map.ram[0x283] = 0;
        map.ram[0x280] = 0x57;
        for (int frame = 0; frame < 500 && map.ram[0x283] == 0; ++frame) machine.session->runFrame();
        // A fatal assertion here leaves only this helper. The calling test carries on and fails
        // again at its own comparisons.
        ASSERT_EQ(map.ram[0x283], 1) << "the drive finished the write";
    }
    // Worked example: track 20, sector 5 follows 17 * 21 + 2 * 19 = 395 blocks, so it is block 400
    // and starts at byte 102400.
    static size_t d64Offset(unsigned track, unsigned sector) {
        size_t blocks = 0;
        for (unsigned i = 1; i < track; ++i) blocks += i < 18 ? 21 : i < 25 ? 19 : i < 31 ? 18 : 17;
        return (blocks + sector) * 256;
    }
    // The file equals the test disk except that the sector holds the written pattern.
    void expectOnlySectorChanged(const std::string& path, unsigned track, unsigned sector, uint8_t seed) {
        // Starts from the pristine test disk, not the mounted copy, so a stray change anywhere in
        // the image or in its length fails too.
        std::vector<uint8_t> expected = fileBytes(DriveMachine::testDisk());
        for (int i = 0; i < 256; ++i) expected[d64Offset(track, sector) + size_t(i)] = uint8_t(seed + i * 7);
        EXPECT_EQ(fileBytes(path), expected);
    }
    // Must stay declared before the machine: members are built in this order and destroyed in
    // reverse, so the directory exists for as long as the machine uses it.
    ScratchDir dir;
    DriveMachine machine;
};

// No disk is attached here, so nothing answers on the bus as device 8.
TEST(DriveLoad, WithoutADriveTheKernalReportsDeviceNotPresent) {
    ScratchDir dir;
    DriveMachine machine(dir);
    ASSERT_GT(machine.bootToReady(), 0);
    machine.type("LOAD\"$\",8");
    EXPECT_TRUE(machine.waitFor("?DEVICE NOT PRESENT", 600)) << machine.screen();
    EXPECT_NE(machine.screen().find("SEARCHING FOR $"), std::string::npos) << machine.screen();
}

// The free count agrees with the listed files: 664 blocks outside the directory track, less 3 and
// 1, leaves 660.
TEST_F(DriveSession, DirectoryListsTheTestDisk) {
    ASSERT_NE(machine.drive(), nullptr);
    machine.type("LOAD\"$\",8");
    ASSERT_TRUE(machine.waitFor("READY.", 3000)) << machine.screen();
    machine.type("LIST");
    ASSERT_TRUE(machine.waitFor("BLOCKS FREE", 600)) << machine.screen();
    const std::string screen = machine.screen();
    EXPECT_NE(screen.find("\"TEST DISK       \" 00 2A"), std::string::npos) << screen;
    EXPECT_NE(screen.find("3    \"ROMEO & JULIET\"   PRG"), std::string::npos) << screen;
    EXPECT_NE(screen.find("1    \"TEST\"             PRG"), std::string::npos) << screen;
    EXPECT_NE(screen.find("660 BLOCKS FREE."), std::string::npos) << screen;
}

TEST_F(DriveSession, FilesLoadThroughTheSerialBusAndTheSurface) {
    const std::vector<uint8_t> image = fileBytes(DriveMachine::testDisk());
    struct Case {
        const char* name;
        uint8_t track, sector;
        size_t length;
    };
    // Lengths leave out the two load address bytes, hence the size check against length + 2. ROMEO
    // & JULIET has 704 bytes on disk, which at 254 per block fills the 3 blocks the directory
    // shows.
    const Case cases[] = {{"ROMEO & JULIET", 17, 0, 702}, {"TEST", 17, 1, 23}};
    int highestTrack = 0;
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = d64File(image, c.track, c.sector);
        ASSERT_EQ(file.size(), c.length + 2);
        const uint16_t load = uint16_t(file[0] | file[1] << 8);
        ASSERT_EQ(load, 0x0801);
        Memory& memory = *machine.parts().memory;
        // Marks the first byte past the program, 0x0ABF for the 702-byte file, so that a load
        // running one byte too far is noticed.
        memory.pokeRam(uint16_t(load + c.length), 0xA5);
        machine.type(std::string("LOAD\"") + c.name + "\",8,1");
        // Steps frame by frame instead of using waitFor, because the head's position has to be
        // sampled during the load.
        for (int frame = 0; frame < 3000 && machine.screen().find("READY.") == std::string::npos; ++frame) {
            machine.session->runFrame();
            highestTrack = std::max(highestTrack, machine.drive()->track());
        }
        ASSERT_NE(machine.screen().find("READY."), std::string::npos) << machine.screen();
        EXPECT_EQ(machine.screen().find("ERROR"), std::string::npos) << machine.screen();
        // BASIC relinks the lines after loading: their link fields may differ from the file's.
        std::vector<bool> link(c.length, false);
        // Walks the BASIC lines by offset in memory, which is 2 less than the offset in the file.
        // Each line is a two-byte link, a two-byte number and text up to a zero byte; a zero link
        // ends the program. Only the link bytes are marked.
        for (size_t line = 0; line + 1 < c.length && (file[line + 2] | file[line + 3]) != 0;) {
            link[line] = link[line + 1] = true;
            size_t end = line + 4;
            while (end < c.length && file[end + 2] != 0) ++end;
            line = end + 1;
        }
        for (size_t i = 0; i < c.length; ++i) {
            if (!link[i]) { ASSERT_EQ(memory.dmaRead(uint16_t(load + i)), file[i + 2]) << c.name << " byte " << i; }
        }
        EXPECT_EQ(memory.dmaRead(uint16_t(load + c.length)), 0xA5) << "the byte after the file is untouched";
    }
    // The files start on track 17, so a maximum of 18 means the head was seen on the directory
    // track and never beyond it.
    EXPECT_EQ(highestTrack, 18) << "the head came back to the directory track";
    EXPECT_GE(machine.drive()->surface().trackIndex, 16);
}

// Samples the track after each frame, since the head may have left track 17 again by the time
// READY. appears.
TEST_F(DriveSession, ReportedTrackFollowsTheHeadToTrack17) {
    machine.type("LOAD\"ROMEO & JULIET\",8,1");
    bool sawTrack17 = false;
    for (int frame = 0; frame < 3000 && machine.screen().find("READY.") == std::string::npos; ++frame) {
        machine.session->runFrame();
        sawTrack17 = sawTrack17 || machine.drive()->track() == 17;
    }
    EXPECT_TRUE(sawTrack17);
    std::vector<DriveSnapshot> drives;
    machine.parts().mediaManager->disks.driveSnapshots(drives);
    // The list has four entries whether or not a drive is attached. Drive 8 comes first, and an
    // empty slot reports track -1.
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_TRUE(drives[0].present);
    EXPECT_EQ(drives[0].modelName, "1541");
    EXPECT_EQ(drives[0].imagePath, machine.diskPath);
    ASSERT_EQ(drives[0].lamps.size(), 2u);
    EXPECT_EQ(drives[0].lamps[0].label, "PWR");
    EXPECT_TRUE(drives[0].lamps[0].on);
    EXPECT_FALSE(drives[1].present);
    EXPECT_EQ(drives[1].track, -1);
}

TEST_F(DriveSession, AWrittenSectorReachesTheFileAtQuitAndNothingElseChanges) {
    writeSector(20, 5, 0x31);
    EXPECT_EQ(fileBytes(machine.diskPath), fileBytes(DriveMachine::testDisk())) << "nothing is saved before a flush";
    // The action is only queued here; processCommands carries it out, and the image must be
    // complete when that returns.
    machine.parts().emulatorUI->postAction(UiAction::of(UiActionKind::Quit));
    machine.parts().uiBridge->processCommands();
    expectOnlySectorChanged(machine.diskPath, 20, 5, 0x31);
}

// Swapping disks has to flush the old image to its own path, leaving the incoming one byte for
// byte as it was.
TEST_F(DriveSession, AnotherImageInTheDriveFirstSavesTheWrittenOne) {
    writeSector(3, 20, 0x77);
    const std::string second = dir.file("second.d64");
    std::filesystem::copy_file(DriveMachine::testDisk(), second);
    machine.parts().mediaManager->disks.attachDisk(8, 1, second);
    EXPECT_EQ(machine.drive()->mountedImagePath(), second);
    expectOnlySectorChanged(machine.diskPath, 3, 20, 0x77);
    EXPECT_EQ(fileBytes(second), fileBytes(DriveMachine::testDisk()));
}

TEST_F(DriveSession, ADiskThatCannotBeSavedStaysInItsDrive) {
    writeSector(1, 0, 0x10);
    // A directory occupying the temporary file's name makes the save fail without touching
    // permissions. Removing it later lets the second detach succeed, which shows that the written
    // sector survived the failed attempt.
    std::filesystem::create_directory(machine.diskPath + ".tmp");  // the save cannot write its file
    MediaManager& media = *machine.parts().mediaManager;
    testing::internal::CaptureStderr();
    media.disks.detachDrive(8);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(machine.drive(), nullptr) << "the drive stays";
    EXPECT_TRUE(machine.drive()->hasDisk());
    EXPECT_NE(err.find("unable to save"), std::string::npos) << err;
    std::filesystem::remove(machine.diskPath + ".tmp");
    media.disks.detachDrive(8);
    EXPECT_EQ(machine.drive(), nullptr);
    expectOnlySectorChanged(machine.diskPath, 1, 0, 0x10);
}

// A disk refused because the drive's own cannot be saved says so once, for the terminal and the
// window alike, and the drive keeps its disk.
TEST_F(DriveSession, ADiskRefusedForTheDrivesUnsavedOneSaysWhyOnce) {
    writeSector(1, 0, 0x10);
    std::filesystem::create_directory(machine.diskPath + ".tmp");
    const std::string second = dir.file("second.d64");
    std::filesystem::copy_file(DriveMachine::testDisk(), second);
    MediaManager& media = *machine.parts().mediaManager;
    // Drops messages queued so far, so that the later check can demand exactly one.
    media.takeMessages();
    testing::internal::CaptureStderr();
    media.disks.attachDisk(8, 1, second);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line =
        "Error: Drive 8 keeps its disk until its changes can be saved; this one does not go in (" + second + ")";
    // The newline in front requires other output before this line, and the line itself must come
    // last.
    EXPECT_TRUE(err.ends_with("\n" + line + "\n")) << err;
    // First and last occurrence being equal means the path is printed once.
    EXPECT_EQ(err.find(second), err.rfind(second)) << err;
    EXPECT_EQ(media.takeMessages(), std::vector<std::string>{line});
    EXPECT_EQ(machine.drive()->mountedImagePath(), machine.diskPath);
    std::filesystem::remove(machine.diskPath + ".tmp");
}

// The state must recreate the drive as well as its contents, because the drive is detached before
// loading. Listing the directory afterwards proves that the restored drive works on the bus.
TEST_F(DriveSession, StateLoadBringsTheDriveBack) {
    const std::string state = dir.file("machine.sav");
    ASSERT_TRUE(machine.computer->saveState(state));
    machine.parts().mediaManager->disks.detachDrive(8);
    ASSERT_EQ(machine.drive(), nullptr);
    ASSERT_TRUE(machine.computer->loadState(state));
    ASSERT_NE(machine.drive(), nullptr);
    EXPECT_EQ(machine.drive()->mountedImagePath(), machine.diskPath);
    machine.type("LOAD\"$\",8");
    ASSERT_TRUE(machine.waitFor("READY.", 3000)) << machine.screen();
    machine.type("LIST");
    EXPECT_TRUE(machine.waitFor("660 BLOCKS FREE.", 600)) << machine.screen();
}

TEST(DriveAttach, BadRomsLeaveTheSlotEmptyAndTheMachineRunning) {
    ScratchDir dir;
    DriveMachine machine(dir);
    ASSERT_GT(machine.bootToReady(), 0);
    const std::string missing = dir.file("nothing.rom");
    // Set before any attach, as the ROM is needed when a drive is created; the machine itself has
    // already booted without one.
    machine.computer->set1541HiRom(missing);
    MediaManager& media = *machine.parts().mediaManager;
    testing::internal::CaptureStderr();
    media.disks.attachDisk(8, 1, machine.diskPath);
    media.disks.createBlankDisk(9, 1, dir.file("blank.d64"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to start drive, ROM not loaded!"), std::string::npos) << err;
    EXPECT_NE(err.find("1541.HI.ROM '" + missing + "': " + missing + " cannot be opened: No such file or directory\n"),
              std::string::npos)
        << err;
    // Holds the text about drive 9, since the blank disk was the later of the two requests.
    EXPECT_NE(media.lastMessage.find("in no drive"), std::string::npos) << media.lastMessage;
    EXPECT_EQ(machine.drive(8), nullptr);
    EXPECT_EQ(machine.drive(9), nullptr);
    // The blank disk asked for is made all the same, and said to be in no drive.
    EXPECT_EQ(std::filesystem::file_size(dir.file("blank.d64")), 174848u);
    EXPECT_NE(err.find("Drive 9: the blank disk '" + dir.file("blank.d64") + "' was made but is in no drive"),
              std::string::npos)
        << err;
    EXPECT_FALSE(media.diskAttached);
    EXPECT_TRUE(machine.session->runFrame());
}

TEST(DriveAttach, RefusedImagesKeepTheOldDisk) {
    ScratchDir dir;
    DriveMachine machine(dir);
    MediaManager& media = *machine.parts().mediaManager;
    media.disks.attachDisk(8, 1, machine.diskPath);
    ASSERT_NE(machine.drive(), nullptr);
    // These temporaries close at the end of their statements, so both files are complete before an
    // attach reads them. The .d71, .txt and absent.d64 paths are never created.
    std::ofstream(dir.file("short.d64"), std::ios::binary) << std::string(1000, 'x');
    std::ofstream(dir.file("disk.g64"), std::ios::binary) << std::string(1000, 'x');
    const std::string refused[] = {dir.file("short.d64"), dir.file("disk.g64"), dir.file("disk.d71"),
                                   dir.file("absent.d64"), dir.file("disk.txt")};
    for (const std::string& path : refused) {
        // Cleared for each path, so a message left by the previous refusal cannot satisfy the
        // check.
        media.lastMessage.clear();
        testing::internal::CaptureStderr();
        media.disks.attachDisk(8, 1, path);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(err.empty()) << path;
        EXPECT_FALSE(media.lastMessage.empty()) << path;
        EXPECT_EQ(machine.drive()->mountedImagePath(), machine.diskPath) << path;
    }
    // A blank disk is created, named BLANK with ID 00, and mounted.
    media.disks.createBlankDisk(9, 1, dir.file("new.d64"));
    ASSERT_NE(machine.drive(9), nullptr);
    EXPECT_EQ(machine.drive(9)->mountedImagePath(), dir.file("new.d64"));
    const std::vector<uint8_t> blank = fileBytes(dir.file("new.d64"));
    // 683 blocks of 256 bytes, a plain 35-track image.
    ASSERT_EQ(blank.size(), 174848u);
    // Track 18, sector 0 starts at 357 * 256 = 0x16500, and the disk name lies 0x90 bytes into it.
    EXPECT_EQ(std::string(blank.begin() + 0x16590, blank.begin() + 0x16595), "BLANK");
    EXPECT_EQ(media.diskPath, "Drive 9: " + dir.file("new.d64"));
}

}  // namespace
