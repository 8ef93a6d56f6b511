// A disk image is in one drive at a time. Each drive writes its whole copy of the image back, so two
// drives on one file would each put their copy over the other's: the file is recognised by any
// spelling of its path (relative, absolute, with dots, through a symbolic or a hard link), a second
// drive is refused it from the menu and from a save state, and the drive that holds it keeps every
// write. Writes go through the drives themselves (the project's 1541 test ROM). Built for both
// programs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "iec/D1541.h"
#include "iec/Drive.h"
#include "machine/MediaManager.h"
#include "tests/iec/DriveRomSupport.h"
#include "tests/machine/DriveSectorWrites.h"
#include "tests/machine/StateTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

std::unique_ptr<BootedMachine> machineWith1541s() {
    auto machine = std::make_unique<BootedMachine>("PAL", [](Computer& computer) {
        computer.set1541LoRom(std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-lo.bin");
        computer.set1541HiRom(std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-hi.bin");
    });
    EXPECT_GT(machine->bootToReady(), 0) << "the free ROMs did not reach READY";
    return machine;
}

MediaManager& mediaOf(BootedMachine& machine) { return *machine.parts().mediaManager; }

// Every drive that holds the file writes a sector of its own through its head (track `firstTrack`
// for drive 8, the next for drive 9, ...); then the drives go, drive 8 first, each writing its copy
// back. The writes the file lost.
int writesLostByTheDrives(BootedMachine& machine, const std::string& file, uint8_t firstTrack) {
    struct Write {
        uint8_t track;
        uint8_t seed;
    };
    std::vector<Write> writes;
    for (int device = 8; device <= 11; ++device) {
        const Drive* drive = machine.parts().drives[size_t(device)].get();
        if (drive == nullptr || !drive->hasDisk()) continue;
        const Write write{uint8_t(firstTrack + device - 8), uint8_t(0x10 * device + firstTrack)};
        writeThroughDrive(machine, device, write.track, 0, write.seed);
        writes.push_back(write);
    }
    for (int device = 8; device <= 11; ++device) mediaOf(machine).disks.detachDrive(device);
    const Bytes image = fileBytesOf(file);
    int lost = 0;
    for (const Write& write : writes) lost += holdsPattern(image, write.track, 0, write.seed) ? 0 : 1;
    EXPECT_FALSE(writes.empty()) << "no drive held the file";
    return lost;
}

// The disk, and every other way of naming it.
struct Spellings {
    explicit Spellings(const ScratchDir& dir) : absolute(dir.file("disk.d64")) {
        fs::copy_file(TestData::path("media/testdisk.d64"), absolute);
        relative = fs::relative(absolute).string();
        fs::create_directory(dir.path() / "sub");
        dotted = (dir.path() / "sub" / ".." / "." / "disk.d64").string();
        link = dir.file("link.d64");
        fs::create_symlink(absolute, link);
        hardLink = dir.file("hard.d64");
        fs::create_hard_link(absolute, hardLink);
        renamed = dir.file("renamed.d64");
    }
    // `renamed` names the file once it was renamed away from `absolute` while held.
    std::string absolute, relative, dotted, link, hardLink, renamed;
};

struct Pair {
    const char* name;
    std::string Spellings::*holder;
    std::string Spellings::*second;
    bool renameAway = false;  // the held file is renamed to `renamed` before the second holder asks
};

const Pair kPairs[] = {
    {"absolute, then relative", &Spellings::absolute, &Spellings::relative},
    {"relative, then absolute", &Spellings::relative, &Spellings::absolute},
    {"absolute, then through a symbolic link", &Spellings::absolute, &Spellings::link},
    {"through a symbolic link, then absolute", &Spellings::link, &Spellings::absolute},
    {"absolute, then with dots", &Spellings::absolute, &Spellings::dotted},
    {"absolute, then through a hard link", &Spellings::absolute, &Spellings::hardLink},
    {"absolute, then renamed away", &Spellings::absolute, &Spellings::renamed, true},
};

// For each pair of spellings, in a folder and machine of its own: drive 8 takes the disk by the
// first, `tryTheSecond` has a go with the second, and then every drive that holds the file writes
// to it and goes. The writes the file lost, over all pairs (those that rename the held file away
// only when `renamedToo`).
int writesLostOverPairs(const std::function<void(const ScratchDir&, const std::string&, BootedMachine&)>& tryTheSecond,
                        bool renamedToo = true) {
    int lost = 0;
    for (const Pair& pair : kPairs) {
        if (pair.renameAway && !renamedToo) continue;
        SCOPED_TRACE(pair.name);
        ScratchDir dir;
        const Spellings names(dir);
        auto machine = machineWith1541s();
        MediaManager& media = mediaOf(*machine);
        media.disks.attachDisk(8, 1, names.*pair.holder);
        EXPECT_EQ(media.lastMessage, "");
        // The drive goes on holding the file it read, whatever its name is now.
        if (pair.renameAway) fs::rename(names.absolute, names.renamed);
        tryTheSecond(dir, names.*pair.second, *machine);
        lost += writesLostByTheDrives(*machine, names.*pair.holder, 1);
        EXPECT_TRUE(fs::is_symlink(names.link)) << "the drive's write-back replaced the link";
    }
    return lost;
}

// The menu's Insert Disk Image and Create Blank Disk for drive 9, on the file drive 8 holds (also
// once it was renamed away: the drive holds the file it read): refused with drive 8 named, no drive 9
// started and the file untouched; the file keeps drive 8's writes.
TEST(OneDiskOneWriter, TheBayRefusesAFileAnotherDriveHolds) {
    const int lost = writesLostOverPairs([](const ScratchDir&, const std::string& second, BootedMachine& machine) {
        MediaManager& media = mediaOf(machine);
        const Bytes before = fileBytesOf(second);
        const std::string refusal = "Error: Drive 9: '" + second + "' is already in drive 8";
        media.disks.attachDisk(9, 1, second);
        EXPECT_EQ(media.lastMessage, refusal);
        media.disks.createBlankDisk(9, 1, second);
        EXPECT_EQ(media.lastMessage, refusal);
        EXPECT_EQ(machine.parts().drives[9], nullptr) << "a refused disk started its drive";
        EXPECT_EQ(fileBytesOf(second), before) << "the refused blank disk was made over the file";
    });
    EXPECT_EQ(lost, 0) << "writes lost to a second drive";
}

// The media record of a save state naming the file drive 8 holds for drive 9 as well, by another
// spelling: the load is refused naming the chunk and the field, the machine as it was; the file keeps
// the writes drive 8 made before and after.
TEST(OneDiskOneWriter, AStatePuttingOneFileInTwoDrivesIsRefused) {
    const int lost = writesLostOverPairs([](const ScratchDir& dir, const std::string& second, BootedMachine& machine) {
        const std::string other = dir.file("other.d64");
        fs::copy_file(dir.file("disk.d64"), other);
        MediaManager& media = mediaOf(machine);
        StateManager& states = stateManagerOf(*machine.computer);
        media.disks.attachDisk(9, 1, other);
        ASSERT_EQ(media.lastMessage, "");
        // The file: drive 9 named with the second spelling of drive 8's file, in place of the other disk.
        StateFile file = StateFile::parse(states.saveToBuffer());
        media.disks.detachDrive(9);
        Bytes& record = file.chunks.at(size_t(file.indexOf("MED0"))).payload;
        Bytes named, renamed;
        StateFile::appendU32(named, uint32_t(other.size()));
        named.insert(named.end(), other.begin(), other.end());
        StateFile::appendU32(renamed, uint32_t(second.size()));
        renamed.insert(renamed.end(), second.begin(), second.end());
        const auto at = std::search(record.begin(), record.end(), named.begin(), named.end());
        ASSERT_NE(at, record.end());
        record.insert(record.erase(at, at + long(named.size())), renamed.begin(), renamed.end());

        writeThroughDrive(machine, 8, 5, 0, 0x55);
        const Bytes before = states.saveToBuffer();
        EXPECT_FALSE(states.loadFromBuffer(file.build(), "two.c64s"));
        EXPECT_NE(states.lastError().find("MED0"), std::string::npos) << states.lastError();
        EXPECT_NE(states.lastError().find("disk entry of drive 9 names the file of drive 8"), std::string::npos)
            << states.lastError();
        EXPECT_NE(states.lastError().find("left as it was"), std::string::npos) << states.lastError();
        EXPECT_EQ(differingChunks(states.saveToBuffer(), before), "");
        EXPECT_EQ(machine.parts().drives[9], nullptr);
        // Drive 8 goes on: the write it made before the load reaches the file with the next one.
        media.disks.flushDrives();
        EXPECT_TRUE(holdsPattern(fileBytesOf(dir.file("disk.d64")), 5, 0, 0x55))
            << "the write drive 8 made before the load was lost";
    }, false);
    EXPECT_EQ(lost, 0) << "writes lost to a second drive";
}

// The file a drive holds, asked for again by that drive under another spelling, goes in again as
// the drive saved it: nothing it wrote is lost. A blank disk made over it takes the disk out first,
// so the drive's write-back never lands on the blank.
// (A disk going in restarts the test ROM, which then takes its head for on track 18: the writes stay
// on that track.)
TEST(OneDiskOneWriter, TheDriveThatHoldsAFileMayTakeItAgain) {
    ScratchDir dir;
    const Spellings names(dir);
    auto machine = machineWith1541s();
    MediaManager& media = mediaOf(*machine);
    media.disks.attachDisk(8, 1, names.absolute);
    writeThroughDrive(*machine, 8, 18, 3, 0x11);
    for (const std::string* again : {&names.relative, &names.link, &names.dotted}) {
        SCOPED_TRACE(*again);
        media.disks.attachDisk(8, 1, *again);
        EXPECT_EQ(media.lastMessage, "");
        EXPECT_EQ(machine->parts().drives[8]->mountedImagePath(), *again);
        EXPECT_TRUE(holdsPattern(fileBytesOf(names.absolute), 18, 3, 0x11)) << "the drive's write was not saved first";
    }
    writeThroughDrive(*machine, 8, 18, 4, 0x22);
    media.disks.detachDrive(8);
    const Bytes image = fileBytesOf(names.absolute);
    EXPECT_TRUE(holdsPattern(image, 18, 3, 0x11));
    EXPECT_TRUE(holdsPattern(image, 18, 4, 0x22));

    media.disks.attachDisk(8, 1, names.absolute);
    writeThroughDrive(*machine, 8, 18, 5, 0x33);
    media.disks.createBlankDisk(8, 1, names.link);
    EXPECT_EQ(machine->parts().drives[8]->mountedImagePath(), names.link);
    const Bytes blank = fileBytesOf(names.absolute);
    media.disks.detachDrive(8);
    EXPECT_EQ(fileBytesOf(names.absolute), blank) << "the old disk's write-back landed on the blank";
    EXPECT_FALSE(holdsPattern(blank, 18, 5, 0x33));
    EXPECT_TRUE(fs::is_symlink(names.link));
}

// A state that moves the disks between drives (drive 8's to drive 9 and back): each disk leaves its
// drive, written back, before it goes into the other, so the load is taken and no write is lost. The
// same file refused by a drive's chunk after the disks went in puts them back as they were.
TEST(OneDiskOneWriter, AStateMayMoveDisksBetweenDrives) {
    ScratchDir dir;
    const std::string first = dir.file("first.d64"), second = dir.file("second.d64");
    fs::copy_file(TestData::path("media/testdisk.d64"), first);
    fs::copy_file(TestData::path("media/testdisk.d64"), second);
    auto machine = machineWith1541s();
    MediaManager& media = mediaOf(*machine);
    StateManager& states = stateManagerOf(*machine->computer);
    media.disks.attachDisk(8, 1, second);
    media.disks.attachDisk(9, 1, first);
    const StateFile swapped = StateFile::parse(states.saveToBuffer());
    for (int device : {8, 9}) media.disks.detachDrive(device);
    media.disks.attachDisk(8, 1, first);
    media.disks.attachDisk(9, 1, second);
    ASSERT_EQ(media.lastMessage, "");

    // A drive chunk cut short: refused after the disks went in.
    StateFile refused = swapped;
    refused.chunks.at(size_t(refused.indexOf("D541"))).payload.resize(8);
    writeThroughDrive(*machine, 8, 1, 0, 0x81);
    writeThroughDrive(*machine, 9, 2, 0, 0x92);
    EXPECT_FALSE(states.loadFromBuffer(refused.build(), "refused.c64s"));
    EXPECT_NE(states.lastError().find("left as it was"), std::string::npos) << states.lastError();
    EXPECT_EQ(machine->parts().drives[8]->mountedImagePath(), first);
    EXPECT_EQ(machine->parts().drives[9]->mountedImagePath(), second);

    ASSERT_TRUE(states.loadFromBuffer(swapped.build(), "swapped.c64s")) << states.lastError();
    EXPECT_EQ(media.takeMessages(), std::vector<std::string>{});
    EXPECT_EQ(machine->parts().drives[8]->mountedImagePath(), second);
    EXPECT_EQ(machine->parts().drives[9]->mountedImagePath(), first);
    EXPECT_TRUE(holdsPattern(fileBytesOf(first), 1, 0, 0x81));
    EXPECT_TRUE(holdsPattern(fileBytesOf(second), 2, 0, 0x92));
    writeThroughDrive(*machine, 8, 3, 0, 0x83);
    writeThroughDrive(*machine, 9, 4, 0, 0x94);
    for (int device : {8, 9}) media.disks.detachDrive(device);
    const Bytes firstImage = fileBytesOf(first), secondImage = fileBytesOf(second);
    EXPECT_TRUE(holdsPattern(firstImage, 1, 0, 0x81) && holdsPattern(firstImage, 4, 0, 0x94));
    EXPECT_TRUE(holdsPattern(secondImage, 2, 0, 0x92) && holdsPattern(secondImage, 3, 0, 0x83));
}

// A file written by someone else while a drive held it is not written over: the drive's disk is
// saved beside it under a name of its own (one not taken), the drive goes on with that copy, and the
// user is told. A file removed meanwhile is only made again.
TEST(OneDiskOneWriter, AFileWrittenBySomeoneElseIsNotWrittenOver) {
    struct Row {
        const char* name;
        std::function<void(const std::string&)> meddle;
        const char* copy;  // the name of the drive's copy beside the file; null: the drive saves to the file
    };
    const Row rows[] = {
        {"written in place",
         [](const std::string& path) {
             Bytes bytes = fileBytesOf(path);
             bytes[0] ^= 0xFF;
             std::fstream(path, std::ios::in | std::ios::out | std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 1);
             // Two writes within one tick of the file system's clock share a time; a later one does not.
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
         },
         "disk-drive8.d64"},
        {"replaced by another file",
         [](const std::string& path) {
             Bytes bytes = fileBytesOf(path);
             bytes[0] ^= 0xFF;
             writeFileBytes(path + ".new", bytes);
             fs::rename(path + ".new", path);
         },
         "disk-drive8.d64"},
        {"replaced, with the first name beside it taken",
         [](const std::string& path) {
             Bytes bytes = fileBytesOf(path);
             bytes[0] ^= 0xFF;
             writeFileBytes(fs::path(path).replace_filename("disk-drive8.d64").string(), {1, 2, 3});
             writeFileBytes(path + ".new", bytes);
             fs::rename(path + ".new", path);
         },
         "disk-drive8-2.d64"},
        {"removed", [](const std::string& path) { fs::remove(path); }, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        const std::string disk = dir.file("disk.d64");
        fs::copy_file(TestData::path("media/testdisk.d64"), disk);
        auto machine = machineWith1541s();
        MediaManager& media = mediaOf(*machine);
        media.disks.attachDisk(8, 1, disk);
        writeThroughDrive(*machine, 8, 1, 0, 0x11);
        row.meddle(disk);
        const Bytes theirs = fileBytesOf(disk);

        media.disks.detachDrive(8);
        EXPECT_EQ(machine->parts().drives[8], nullptr) << "the disk stayed in its drive";
        if (row.copy == nullptr) {
            EXPECT_EQ(media.lastMessage, "");
            EXPECT_TRUE(holdsPattern(fileBytesOf(disk), 1, 0, 0x11));
            continue;
        }
        const std::string copy = dir.file(row.copy);
        EXPECT_EQ(fileBytesOf(disk), theirs) << "their writes were written over";
        EXPECT_TRUE(holdsPattern(fileBytesOf(copy), 1, 0, 0x11)) << "the drive's write is not in " << copy;
        EXPECT_EQ(media.lastMessage, "Drive 8: '" + disk +
                                         "' was written by someone else since the drive read it; the drive's disk is "
                                         "saved as '" + copy + "' instead");
    }
}

}  // namespace
