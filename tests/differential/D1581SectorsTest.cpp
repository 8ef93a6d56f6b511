#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "iec/D1581.h"
#include "iec/IECBUS.h"
#include "tests/iec/DriveRomSupport.h"
#include "tests/machine/MachineTestSupport.h"

// A 1581 running the project's sector ROM reads physical sectors of a D81 whose every byte tells its
// file offset. The two builds address the image differently: `emulator` takes sectors 1-10 of 512
// bytes as pairs of 256-byte D81 blocks of track t + 1; `emulator-early` takes track-side
// t + 1 + 80 * side and 512-byte sectors 0-9 straight after each other.

namespace {

uint8_t tagAt(size_t offset) { return uint8_t((offset >> 8) * 13 + (offset & 0xFF) * 3 + (offset >> 16)); }

std::string taggedDisk(const ScratchDir& dir) {
    std::vector<uint8_t> bytes(819200);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = tagAt(i);
    const std::string path = dir.file("tagged.d81");
    writeFileBytes(path, bytes);
    return path;
}

#ifdef BRINVALE_EARLY
constexpr unsigned kFirstSector = 0;
size_t sectorOffset(unsigned track, unsigned side, unsigned sector) { return (track + 80 * side) * 5120 + sector * 512; }
#else
constexpr unsigned kFirstSector = 1;
size_t sectorOffset(unsigned track, unsigned side, unsigned sector) {
    return (track * 40 + (sector - 1) * 2 + 20 * side) * 256;
}
#endif

constexpr uint8_t kRecordNotFound = 0x10;

struct Sectors1581 : ::testing::Test {
    Sectors1581() : rom(testDriveRom(dir, "sectors1581")), disk(taggedDisk(dir)), drive(8, rom) {
        bus.attach(8, &drive);
        drive.reset();
    }

    // A mount resets the drive: its ROM sets up before it takes requests.
    bool mount() {
        const bool mounted = drive.loadDisk(disk);
        drive.tick(1000);
        return mounted;
    }
    // Hands the ROM one request and runs until it counts it done; answers the controller's status.
    uint8_t read(uint8_t track, uint8_t sector, uint8_t side) {
        auto& ram = drive.memoryMap().ram;
        const uint8_t before = ram[0x305];
        ram[0x301] = track;
        ram[0x302] = sector;
        ram[0x303] = side;
        ram[0x300] = 'R';
        for (int step = 0; step < 1000 && ram[0x305] == before; ++step) drive.tick(100);
        EXPECT_NE(ram[0x305], before) << "the ROM finished the request";
        return ram[0x304];
    }
    std::vector<uint8_t> buffer() {
        const auto& ram = drive.memoryMap().ram;
        return std::vector<uint8_t>(ram.begin() + 0x400, ram.begin() + 0x600);
    }

    ScratchDir dir;
    std::string rom;
    std::string disk;
    IECBUS bus;
    D1581 drive;
};

TEST_F(Sectors1581, EveryPhysicalSectorReadsItsOwnBytes) {
    ASSERT_TRUE(mount());
    const std::vector<uint8_t> image = fileBytesOf(disk);
    int wrong = 0;
    for (unsigned track = 0; track < 80; ++track) {
        for (unsigned side = 0; side < 2; ++side) {
            for (unsigned sector = kFirstSector; sector < kFirstSector + 10; ++sector) {
                const uint8_t status = read(uint8_t(track), uint8_t(sector), uint8_t(side));
                const size_t offset = sectorOffset(track, side, sector);
                const std::vector<uint8_t> expected(image.begin() + ptrdiff_t(offset), image.begin() + ptrdiff_t(offset + 512));
                if ((status & kRecordNotFound) != 0 || buffer() != expected) {
                    ADD_FAILURE() << "track " << track << " side " << side << " sector " << sector << " status $"
                                  << std::hex << int(status);
                    if (++wrong == 5) return;
                }
            }
        }
    }
}

// Requests the image has no sector for: the controller answers "record not found" and the drive
// keeps running its ROM (the next request is served).
TEST_F(Sectors1581, RequestsOutsideTheImageAreNotFound) {
    ASSERT_TRUE(mount());
    struct Case {
        uint8_t track, sector, side;
    };
#ifdef BRINVALE_EARLY
    // Sector 10 is past a track-side's ten; track 80 on side 1 is track-side 161; track 175 on side 1
    // wraps to track-side 0.
    const Case cases[] = {{0, 10, 0}, {5, 200, 1}, {80, 0, 1}, {175, 0, 1}, {200, 3, 0}};
#else
    const Case cases[] = {{0, 0, 0}, {0, 11, 0}, {80, 1, 0}, {80, 1, 1}, {200, 3, 0}};
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "track " << int(c.track) << " sector " << int(c.sector) << " side " << int(c.side));
        EXPECT_EQ(read(c.track, c.sector, c.side) & kRecordNotFound, kRecordNotFound);
#ifdef BRINVALE_EARLY
        EXPECT_EQ(drive.status, D1581::kStatusNoData);
#endif
        EXPECT_EQ(read(1, kFirstSector, 0) & kRecordNotFound, 0) << "the drive goes on serving requests";
    }
}

// The same refusal inside a running machine: the 1581 on device 8 gets a request no sector answers
// while frames run, and the machine and the drive run on.
TEST(Sectors1581Machine, ARequestOutsideTheImageLeavesTheMachineRunning) {
    ScratchDir dir;
    const std::string rom = testDriveRom(dir, "sectors1581");
    BootedMachine machine("PAL", [&rom](Computer& c) { c.set1581Rom(rom); });
    machine.parts().mediaManager->disks.attachDisk(8, 3, taggedDisk(dir));
    auto* drive = dynamic_cast<D1581*>(machine.parts().drives[8].get());
    ASSERT_NE(drive, nullptr);
    for (int frame = 0; frame < 2; ++frame) machine.session->runFrame();
    auto& ram = drive->memoryMap().ram;
    auto request = [&](uint8_t track, uint8_t sector, uint8_t side) {
        const uint8_t before = ram[0x305];
        ram[0x301] = track;
        ram[0x302] = sector;
        ram[0x303] = side;
        ram[0x300] = 'R';
        for (int frame = 0; frame < 10 && ram[0x305] == before; ++frame) machine.session->runFrame();
        EXPECT_NE(ram[0x305], before) << "the ROM finished the request";
        return ram[0x304];
    };
    const uint64_t cyclesBefore = machine.parts().cpu->totalCycles;
    EXPECT_EQ(request(200, 3, 0) & kRecordNotFound, kRecordNotFound);
#ifdef BRINVALE_EARLY
    EXPECT_EQ(drive->status, D1581::kStatusNoData);
#endif
    EXPECT_EQ(request(2, kFirstSector, 1) & kRecordNotFound, 0);
    EXPECT_GT(machine.parts().cpu->totalCycles, cyclesBefore);
    EXPECT_EQ(machine.computer->quitRequested.load(), 0);
}

// The earlier D81 lays out nothing for a fresh image, so a blank 1581 disk cannot be made: the menu
// is told, no file appears and no drive is started for it. `emulator` formats a directory disk.
TEST(Sectors1581Machine, CreatingABlankDisk) {
    ScratchDir dir;
    const std::string rom = testDriveRom(dir, "sectors1581");
    BootedMachine machine("PAL", [&rom](Computer& c) { c.set1581Rom(rom); });
    const std::string path = dir.file("blank.d81");
    machine.parts().mediaManager->disks.createBlankDisk(8, 3, path);
    Drive* drive = machine.parts().drives[8].get();
#ifdef BRINVALE_EARLY
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(drive, nullptr);
    EXPECT_EQ(machine.parts().mediaManager->lastMessage,
              "Error: Drive 8: unable to create the blank disk '" + path + "': a blank image of this kind cannot be made");
#else
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(std::filesystem::file_size(path), 819200u);
    EXPECT_TRUE(drive->hasDisk());
#endif
    machine.session->runFrame();
}

}  // namespace
