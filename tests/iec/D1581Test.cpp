/*
 * Runs an emulated 1581 drive on a test ROM and checks address decoding, CIA ports, controller
 * sectors, interrupts, saving, lamps and state chunks. The mounted images have bytes that follow
 * from track, block and index, so a wrong sector mapping shows at the first differing byte. A
 * request passes from drive RAM through the ROM and the controller to the image in memory, and
 * read data ends in a RAM buffer; flushDisk() later carries changes to the file. After a mount the
 * tests run the drive for a while before the first request.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/CBMImage.h"
#include "iec/D1581.h"
#include "iec/DiskFactory.h"
#include "tests/iec/DriveChunkSupport.h"
#include "tests/iec/DriveRomSupport.h"

namespace {

// Every byte of a block tells where it lies: D81 track t, block b, byte i.
uint8_t patternByte(unsigned track, unsigned block, unsigned index) { return uint8_t(track * 7 + block * 13 + index); }

// Offset of a 256-byte block, with tracks counted from 1, blocks from 0 and 40 blocks to a track.
// Track 11, block 22 is (10 * 40 + 22) * 256 = 108032.
size_t d81Offset(unsigned track, unsigned block) { return ((track - 1) * 40 + block) * 256; }

std::string patternDisk(const ScratchDir& dir, const std::string& name = "disk.d81") {
    const std::string path = dir.file(name);
    // 80 tracks * 40 blocks * 256 bytes = 819200, so the loops below fill the image without a gap.
    std::vector<uint8_t> bytes(819200);
    for (unsigned t = 1; t <= 80; ++t)
        for (unsigned b = 0; b < 40; ++b)
            for (unsigned i = 0; i < 256; ++i) bytes[d81Offset(t, b) + i] = patternByte(t, b, i);
    writeFileBytes(path, bytes);
    return path;
}

struct Drive1581 : ::testing::Test {
    // The drive starts without a disk, and a test that needs one mounts it. rom is declared before
    // drive because the drive is built from it.
    Drive1581() : rom(testDriveRom(dir, "drive1581_sectors")), drive(9, rom) {}

    void run(uint32_t cycles) { drive.tick(cycles); }
    // Hands the ROM one request and runs until it is done; answers the controller's final status.
    uint8_t request(char kind, uint8_t track, uint8_t sector, uint8_t side) {
        D1581Memory& map = drive.memoryMap();
        // The byte at $0305 counts as an answer as soon as it changes, so its old value is kept
        // for comparison. Nothing is ticked before the request is stored, so a caller has to run
        // the drive past its start first. The wait is limited to 2000 * 100 cycles.
        const uint8_t before = map.ram[0x305];
        map.ram[0x301] = track;
        map.ram[0x302] = sector;
        map.ram[0x303] = side;
        map.ram[0x300] = uint8_t(kind);
        for (int step = 0; step < 2000 && map.ram[0x305] == before; ++step) run(100);
        EXPECT_NE(map.ram[0x305], before) << "the ROM finished the request";
        return map.ram[0x304];
    }
    std::vector<uint8_t> buffer() const {
        // The sector buffer is the 512 bytes from $0400 to $05FF. The cast lets this const method
        // call memoryMap(), through which it just reads.
        const auto& ram = const_cast<D1581&>(drive).memoryMap().ram;
        return std::vector<uint8_t>(ram.begin() + 0x400, ram.begin() + 0x600);
    }

    ScratchDir dir;
    std::string rom;
    D1581 drive;
};

TEST_F(Drive1581, MemoryMap) {
    D1581Memory& map = drive.memoryMap();
    map.write(0x1FFF, 0x5A);
    EXPECT_EQ(map.ram[0x1FFF], 0x5A);
    EXPECT_EQ(map.read(0x1FFF), 0x5A);
    // The $5A is left over from the read of $1FFF just before, so an access put between the two
    // would change the answer.
    EXPECT_EQ(map.read(0x2000), 0x5A) << "nothing at $2000: the last bus value";
    map.write(0x3456, 0x77);
    EXPECT_EQ(map.read(0x3FFF), 0x77);
    EXPECT_EQ(map.read(0xFFFC), 0x00) << "reset vector low byte of the test ROM";
    EXPECT_EQ(map.read(0xFFFD), 0xC0);
    EXPECT_EQ(map.read(0x8000), 0xFF) << "a 16 KB ROM leaves $8000-$BFFF at $FF";
    map.write(0xC000, 0x12);
    // ROM offset $4000 is $C000 - $8000. The refused store still leaves its value on the bus.
    EXPECT_EQ(map.rom[0x4000], 0x78) << "ROM writes go nowhere (SEI stays)";
    EXPECT_EQ(map.lastBusValue, 0x12);
    map.write(0x4012, 0xA5);  // DDRA through a mirror
    EXPECT_EQ(map.cia.reg[DriveCIA::DDRA], 0xA5);
    // $7FF9 AND 3 is 1, so this is the register that $6001 reads back below.
    map.write(0x7FF9, 33);  // FDC track register through a mirror
    EXPECT_EQ(map.fdc.track, 33);
    EXPECT_EQ(map.read(0x6001), 33);
    EXPECT_EQ(map.fdc.sectorLength, 512);
}

TEST(D1581Rom, SizesAndRefusals) {
    ScratchDir dir;
    std::vector<uint8_t> full(32768, 0xEA);
    // A 32 KB ROM fills $8000-$FFFF, which puts the reset vector at offset $7FFC. $34 and $92, low
    // byte first, start the processor at $9234.
    full[0x7FFC] = 0x34;
    full[0x7FFD] = 0x92;
    writeFileBytes(dir.file("full.rom"), full);
    D1581 drive(8, dir.file("full.rom"));
    EXPECT_EQ(drive.memoryMap().read(0x8000), 0xEA);
    EXPECT_EQ(drive.processor().pc, 0x9234);

    writeFileBytes(dir.file("odd.rom"), std::vector<uint8_t>(20000, 0xEA));
    // A file of the wrong size and a missing one must fail alike. The exception is caught by hand
    // because its text is checked as well as its type.
    for (const std::string& path : {dir.file("odd.rom"), dir.file("missing.rom")}) {
        try {
            D1581 refused(8, path);
            ADD_FAILURE() << path;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Unable to start drive, ROM not loaded!\n");
        }
    }
}

TEST_F(Drive1581, PortsDecodeTheBusAndTheSwitches) {
    D1581CIA& cia = drive.ciaChip();
    cia.updatePins();
    EXPECT_EQ(cia.portAPins() & 0x18, 0x10) << "device 9: PA4 set, PA3 clear";
    // Device 10 sets the other one of the two bits: the number minus 8 has its lowest bit on PA4
    // and the next on PA3, so 9 reads $10 and 10 reads $08.
    drive.deviceNumber = 10;
    EXPECT_EQ(cia.portAPins() & 0x18, 0x08);
    drive.deviceNumber = 9;

    D1581Memory& map = drive.memoryMap();
    map.write(0x4003, 0x3A);  // PB1, PB3, PB4, PB5 outputs
    map.write(0x4001, 0x22);  // bus driver in (PB5 = 1), PB1 set
    EXPECT_FALSE(drive.dataOut) << "PB1 alone does not reach DATA while PB5 is 1";
    map.write(0x4001, 0x02);
    EXPECT_TRUE(drive.dataOut);
    map.write(0x4001, 0x30);  // PB4 set, bus driver in
    EXPECT_FALSE(drive.dataOut);
    // The first argument is ATN. Unlike on the 1571, where a low PB4 pulls DATA while ATN is
    // asserted, here a set PB4 does, and it does so even with PB5 at 1.
    cia.setBusInputs(true, false, false, false);
    EXPECT_TRUE(drive.dataOut) << "PB4 set while ATN is asserted pulls DATA";
    EXPECT_EQ(cia.icrFlags & DriveCIA::kIcrFlag, DriveCIA::kIcrFlag) << "asserting ATN is a FLAG edge";
    EXPECT_EQ(map.read(0x4001) & 0x81, 0x81) << "ATN in and the DATA we pull read as 1";
    // Reading the interrupt register clears its flags, so the last check sees what the release
    // alone brings.
    map.read(0x400D);
    cia.setBusInputs(false, false, false, false);
    EXPECT_FALSE(drive.dataOut);
    EXPECT_EQ(cia.icrFlags & DriveCIA::kIcrFlag, 0) << "releasing ATN is not";
}

TEST_F(Drive1581, AccessHistoriesKeepTheLatestInOrder) {
    D1581Memory& map = drive.memoryMap();
    for (int i = 0; i < 20; ++i) map.write(0x4001, uint8_t(i));
    for (int i = 0; i < 20; ++i) map.read(0x4001);
    const CiaDebugView view = drive.ciaChip().debugView();
    EXPECT_TRUE(view.present);
    EXPECT_STREQ(view.chipName, "1581");
    // Of the writes 0 to 19 the last eight remain, 12 to 19, oldest first. The 20 reads made after
    // them must not push them out.
    for (size_t i = 0; i < view.lastWrites.size(); ++i) {
        EXPECT_TRUE(view.lastWrites[i].valid);
        EXPECT_EQ(view.lastWrites[i].value, 12 + i);
        EXPECT_EQ(view.lastWrites[i].reg, 1);
    }
    // 20 equal reads count as one access and 19 repeats.
    EXPECT_EQ(view.sameCount, 19u);
    EXPECT_TRUE(view.lastReads[7].valid);
}

TEST_F(Drive1581, ControllerSectorsAreD81BlockPairs) {
    ASSERT_TRUE(drive.loadDisk(patternDisk(dir)));
    struct Case {
        int track;
        unsigned sector;
        uint8_t side;
        unsigned imageTrack;
        unsigned block;
    };
    // The controller counts tracks from 0 and its 512-byte sectors from 1, ten to a side, while an
    // image track keeps side 0 in blocks 0-19 and side 1 in 20-39. The first block is therefore
    // (sector - 1) * 2 + side * 20: sector 10 on side 1 gives 18 + 20 = 38.
    for (const Case& c : {Case{0, 1, 0, 1, 0}, Case{0, 1, 1, 1, 20}, Case{0, 10, 1, 1, 38}, Case{79, 5, 0, 80, 8}}) {
        drive.mechanics.side = c.side;
        std::vector<uint8_t> sector(512, 0xEE);
        ASSERT_TRUE(drive.mechanics.readSector(c.track, c.sector, sector.data(), 512)) << c.track << "/" << c.sector;
        for (unsigned i = 0; i < 512; ++i)
            ASSERT_EQ(sector[i], patternByte(c.imageTrack, c.block + i / 256, i % 256)) << i;
    }
    std::vector<uint8_t> sector(512);
    for (unsigned bad : {0u, 11u}) {
        EXPECT_FALSE(drive.mechanics.readSector(0, bad, sector.data(), 512));
        EXPECT_EQ(drive.mechanics.lastError, 2);
    }
    EXPECT_FALSE(drive.mechanics.readSector(80, 1, sector.data(), 512)) << "no track 81";
    EXPECT_FALSE(drive.mechanics.writeSector(80, 1, sector.data(), 512));
    EXPECT_FALSE(drive.disk()->modified);
    drive.mechanics.writeProtect = true;
    // The refusals above left an error code here; it is zeroed so that one set by the protected
    // write would show.
    drive.mechanics.lastError = 0;
    EXPECT_FALSE(drive.mechanics.writeSector(0, 1, sector.data(), 512));
    EXPECT_EQ(drive.mechanics.lastError, 0) << "a protected disk leaves the error alone";
}

TEST_F(Drive1581, RomReadsASectorIntoDriveRam) {
    ASSERT_TRUE(drive.loadDisk(patternDisk(dir)));
    run(1000);
    // Track 39, sector 3, side 1 is image track 40, blocks 2 * 2 + 20 = 24 and 25. The drive
    // reports the image's track 40, while the controller's own register stays at 39.
    EXPECT_EQ(request('R', 39, 3, 1), 0);
    const std::vector<uint8_t> data = buffer();
    for (unsigned i = 0; i < 512; ++i) ASSERT_EQ(data[i], patternByte(40, 24 + i / 256, i % 256)) << i;
    EXPECT_EQ(drive.track(), 40);
    EXPECT_EQ(drive.sector(), 3);
    EXPECT_EQ(drive.controller().track, 39);

    EXPECT_EQ(request('R', 2, 11, 0) & FDC177x::kRecordNotFound, FDC177x::kRecordNotFound);
}

TEST_F(Drive1581, ControllerInterruptReachesTheProcessorLine) {
    ASSERT_TRUE(drive.loadDisk(patternDisk(dir)));
    run(1000);
    D1581Memory& map = drive.memoryMap();
    // There is no sector 11, so the read command $80 ends with record not found and raises the
    // interrupt.
    map.write(0x6002, 11);
    map.write(0x6000, 0x80);
    run(100);
    // Looks at the status field directly, because a read of $6000 would end the interrupt request
    // before it is checked.
    for (int i = 0; i < 100 && (map.fdc.status & FDC177x::kBusy); ++i) run(100);
    EXPECT_EQ(map.fdc.status & FDC177x::kRecordNotFound, FDC177x::kRecordNotFound);
    EXPECT_EQ(drive.interruptLine().sourceMask, D1581::kIrqSource);
    map.read(0x6000);
    EXPECT_EQ(drive.interruptLine().sourceMask, 0) << "reading the status ends the request";
}

TEST_F(Drive1581, WrittenSectorReachesTheFileOnFlushOnly) {
    const std::string path = patternDisk(dir);
    ASSERT_TRUE(drive.loadDisk(path));
    run(1000);
    const std::vector<uint8_t> original = fileBytesOf(path);
    for (int i = 0; i < 512; ++i) drive.memoryMap().ram[size_t(0x400 + i)] = uint8_t(i * 3 + 1);
    EXPECT_EQ(request('W', 10, 2, 1), 0);
    EXPECT_EQ(fileBytesOf(path), original) << "nothing is saved before a flush";
    drive.flushDisk();
    std::vector<uint8_t> expected = original;
    // Track 10, sector 2, side 1 is image track 11, blocks 22 and 23, which lie next to each other
    // as one run of 512 bytes.
    for (unsigned i = 0; i < 512; ++i) expected[d81Offset(11, 22) + i] = uint8_t(i * 3 + 1);
    EXPECT_EQ(fileBytesOf(path), expected);

    // A flush with nothing written leaves the file alone.
    writeFileBytes(path, original);
    // The old bytes were put back without the drive knowing, so a flush that saved once more would
    // bring the changed sector into the file again.
    drive.flushDisk();
    EXPECT_EQ(fileBytesOf(path), original);
}

// Runs in a child process: a file-size limit below the image's size cuts the save short part-way.
void failedSavesUnderAFileSizeLimit(Drive1581& t) {
    const std::string path = patternDisk(t.dir);
    requireInChild(t.drive.loadDisk(path), 1, "mount");
    t.run(1000);
    const std::vector<uint8_t> original = fileBytesOf(path);
    for (int i = 0; i < 512; ++i) t.drive.memoryMap().ram[size_t(0x400 + i)] = uint8_t(i * 3 + 1);
    requireInChild(t.request('W', 10, 2, 1) == 0, 2, "write");
    std::vector<uint8_t> expected = original;
    for (unsigned i = 0; i < 512; ++i) expected[d81Offset(11, 22) + i] = uint8_t(i * 3 + 1);

    // The limit lets 400000 of the 819200 bytes through. The changed blocks start at 108032,
    // before that point, so the old file has to survive a save that got past them.
    checkSaveCutShort(t.drive, path, 400000, expected, [&] {
        // The buffer still holds the data just written. Zeroing it first means that a match can
        // come from the sector being read again.
        std::fill(t.drive.memoryMap().ram.begin() + 0x400, t.drive.memoryMap().ram.begin() + 0x600, uint8_t(0));
        const std::vector<uint8_t> written(expected.begin() + long(d81Offset(11, 22)),
                                           expected.begin() + long(d81Offset(11, 24)));
        return t.request('R', 10, 2, 1) == 0 && t.buffer() == written;
    });
}

TEST_F(Drive1581, SaveCutShortByAFileSizeLimitKeepsOldFileAndChange) {
    // The pattern is matched against the child's stderr, and the limit stays in the child.
    EXPECT_EXIT(failedSavesUnderAFileSizeLimit(*this), ::testing::ExitedWithCode(0),
                "unable to save '.*disk.d81'; the changes stay in the drive");
}

TEST_F(Drive1581, MountResetsTheProcessorAndLampFollowsAccesses) {
    drive.memoryMap().ram[0x1234] = 0x42;
    run(500);
    ASSERT_TRUE(drive.loadDisk(patternDisk(dir)));
    // The mount clears drive RAM and restarts the processor at the ROM's entry, so the marker
    // stored at $1234 must be gone.
    EXPECT_EQ(drive.memoryMap().ram[0x1234], 0);
    EXPECT_EQ(drive.processor().pc, 0xC000);
    EXPECT_EQ(int(drive.status()), 1) << "READY after the mount";
    run(1000);
    request('R', 0, 1, 0);
    std::vector<IndicatorLampView> lamps;
    // The lamp's afterglow is measured in queries and not in cycles: no tick runs here, yet it
    // goes out after kActivitySnapshots calls. An extra indicators() call before this loop would
    // use one up and make the last round fail.
    for (int query = 0; query < D1581::kActivitySnapshots; ++query) {
        drive.indicators(lamps);
        ASSERT_TRUE(lamps[1].on) << query;
    }
    drive.indicators(lamps);
    EXPECT_FALSE(lamps[1].on);
    EXPECT_TRUE(lamps[0].on);
    EXPECT_EQ(lamps[0].label, std::string("PWR"));
}

TEST_F(Drive1581, ChunkRoundTripAndDamagedChunksChangeNothing) {
    ASSERT_TRUE(drive.loadDisk(patternDisk(dir)));
    run(1000);
    drive.memoryMap().ram[0x300] = 'S';
    run(300);
    const std::vector<uint8_t> saved = chunkOf(drive);
    D1581 other(9, rom);
    ASSERT_TRUE(other.loadDisk(dir.file("disk.d81")));
    ASSERT_TRUE(loadChunk(other, saved));
    EXPECT_EQ(chunkOf(other), saved);
    // Both drives run 50 * 7 = 350 cycles, so state missing from the chunk can show itself as a
    // difference.
    for (int i = 0; i < 50; ++i) {
        drive.tick(7);
        other.tick(7);
    }
    EXPECT_EQ(chunkOf(other), chunkOf(drive)) << "both run on alike";

    D1581 fresh(9, rom);
    const std::vector<uint8_t> before = chunkOf(fresh);
    EXPECT_FALSE(loadChunk(fresh, saved)) << "a chunk with a disk needs that disk in the drive";
    EXPECT_EQ(chunkOf(fresh), before);
    // This drive has the right disk mounted, so the 40 missing bytes are what must cause the
    // refusal.
    std::vector<uint8_t> cut(saved.begin(), saved.end() - 40);
    EXPECT_FALSE(loadChunk(other, cut));
}

}  // namespace
