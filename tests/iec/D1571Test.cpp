/*
 * Runs an emulated 1571 drive on a test ROM and checks its memory map, VIA pins, sector and GCR
 * reads, timing, mounting, saving and state chunks. Tests reach the drive on two paths: through
 * its own bus and ROM, where request() leaves a job in drive RAM and ticks until a completion byte
 * changes, or straight through its C++ members. Images are mounted from a scratch directory, so
 * writes stay away from the shared test disk. Sector and header checks need a mounted disk, and a
 * second drive that is to take over a chunk mounts the same image before loading it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "diagnostics/StateWriter.h"
#include "iec/D1571.h"
#include "iec/DiskFactory.h"
#include "iec/GCRCodec.h"
#include "tests/iec/CheckedMountSupport.h"
#include "tests/iec/DriveChunkSupport.h"
#include "tests/iec/DriveRomSupport.h"
#include "tests/support/TestData.h"

namespace {

std::string testDisk() { return TestData::path("media/testdisk.d64"); }

// Byte offset of a block in a D64 image, with tracks counted from 1 and sectors from 0. The low
// tracks hold more sectors: 21 up to track 17, then 19, 18 and 17, so the loop adds up the tracks
// before the wanted one. Track 18, sector 0 comes to 17 * 21 = 357 blocks, or byte 91392. Neither
// argument is range-checked.
size_t d64Offset(unsigned track, unsigned sector) {
    size_t blocks = 0;
    for (unsigned i = 1; i < track; ++i) blocks += i < 18 ? 21 : i < 25 ? 19 : i < 31 ? 18 : 17;
    return (blocks + sector) * 256;
}

struct Drive1571 : ::testing::Test {
    // Members are built in the order they are declared: dir is needed to obtain the ROM's path,
    // and that path to build the drive. d64 comes last and is therefore filled in here, in the
    // body.
    Drive1571() : rom(testDriveRom(dir, "drive1571_paths")), drive(9, rom) {
        d64 = dir.file("disk.d64");
        std::filesystem::copy_file(testDisk(), d64);
    }
    // A D71 whose side-1 header block carries an ID of its own.
    std::string d71WithUpperId() {
        const std::string path = dir.file("disk.d71");
        DiskFactory().createBlankImage(path, DiskImageType::D71, "TWO", "71");
        std::vector<uint8_t> bytes = fileBytesOf(path);
        // Track 53 is track 18 of side 1, and bytes $A2 and $A3 of that block are its disk ID.
        // Side 0 keeps the blank image's "71", so a header taken from the wrong side shows in the
        // ID as well as in the track number.
        bytes[d71Offset(53, 0) + 0xA2] = 'Q';
        bytes[d71Offset(53, 0) + 0xA3] = 'R';
        writeFileBytes(path, bytes);
        return path;
    }
    // A D71 stores side 1 behind the 683 blocks of side 0, with the same zones. Track 40, sector 3
    // is track 5 of side 1: 683 + 4 * 21 + 3 = 770 blocks, or byte 197120.
    static size_t d71Offset(unsigned track, unsigned sector) {
        return track > 35 ? size_t(683) * 256 + d64Offset(track - 35, sector) : d64Offset(track, sector);
    }
    // Stores a job at $0300-$0303, ticks until the byte at $0305 differs from its value
    // beforehand, and answers the status at $0304. The drive does not run between the four stores,
    // so the ROM sees them as one. The wait ends after 3000 * 100 cycles, so a ROM that hangs
    // gives a failed expectation and not an endless loop.
    uint8_t request(char kind, uint8_t track, uint8_t sector, uint8_t port) {
        D1571Memory& map = drive.memoryMap();
        drive.tick(1000);  // past the ROM's start, which clears the request
        const uint8_t before = map.ram[0x305];
        map.ram[0x301] = track;
        map.ram[0x302] = sector;
        map.ram[0x303] = port;
        map.ram[0x300] = uint8_t(kind);
        for (int step = 0; step < 3000 && map.ram[0x305] == before; ++step) drive.tick(100);
        EXPECT_NE(map.ram[0x305], before) << "the ROM finished the request";
        return map.ram[0x304];
    }
    // The plain bytes of the header the ROM caught: $08, checksum, sector, track, ID2, ID1.
    std::vector<uint8_t> caughtHeader(uint8_t port) {
        // Five GCR bytes hold four plain ones, so the ten bytes at $0600 give the eight of a
        // header block. Track and sector are passed as 0 because the header is caught where the
        // head stands.
        request('G', 0, 0, port);
        const auto& ram = drive.memoryMap().ram;
        std::vector<uint8_t> plain;
        EXPECT_TRUE(GCRCodec::decode(&ram[0x600], 10, plain));
        return plain;
    }

    ScratchDir dir;
    std::string rom;
    D1571 drive;
    std::string d64;
};

TEST_F(Drive1571, MemoryMap) {
    D1571Memory& map = drive.memoryMap();
    // $0812 and $0012 are one RAM cell, since the 2 KB of RAM repeat.
    map.write(0x0812, 0x5A);
    EXPECT_EQ(map.read(0x0012), 0x5A) << "$0800-$0FFF is the RAM again";
    map.write(0x1003, 0x7E);
    EXPECT_EQ(map.via1.registers[DriveVIA6522::DDRA], 0x7E) << "$1000 reaches VIA 1";
    map.write(0x1C0F, 0x33);
    EXPECT_EQ(map.via2.registers[DriveVIA6522::ORA], 0x33) << "$1C0F is VIA 2 register 15";
    // The chips look at their low address bits: $3FFE AND 3 is 2, the sector register, and $7FF2
    // AND 15 is 2, the CIA's DDRA.
    map.write(0x3FFE, 40);
    EXPECT_EQ(map.fdc.sector, 40) << "$2000-$3FFF is the controller, register = address AND 3";
    map.write(0x7FF2, 0x44);
    EXPECT_EQ(map.cia.reg[DriveCIA::DDRA], 0x44) << "$4000-$7FFF is the CIA";
    EXPECT_EQ(map.read(0x8000), 0xFF) << "a 16 KB ROM leaves $8000-$BFFF at $FF";
    EXPECT_EQ(map.read(0xFFFD), 0xC0);
    // The store leaves the ROM alone but still drives the bus, which is why lastBusValue changes.
    // ROM offset $1000 is $9000 - $8000.
    map.write(0x9000, 0x12);
    EXPECT_EQ(map.rom[0x1000], 0xFF);
    EXPECT_EQ(map.lastBusValue, 0x12);

    writeFileBytes(dir.file("odd.rom"), std::vector<uint8_t>(20000, 0xEA));
    EXPECT_THROW(D1571(8, dir.file("odd.rom")), std::runtime_error);
}

TEST_F(Drive1571, SerialViaPins) {
    D1571Memory& map = drive.memoryMap();
    map.write(0x1802, 0x1A);  // PB1, PB3, PB4 outputs; PB5, PB6 inputs
    // PB5 and PB6 carry the device number minus 8: 9 gives 1, read as $20, and 11 gives 3, read as
    // $60.
    EXPECT_EQ(map.read(0x1800) & 0x60, 0x20) << "device 9";
    drive.deviceNumber = 11;
    EXPECT_EQ(map.read(0x1800) & 0x60, 0x60) << "device 11";

    map.write(0x1800, 0x00);  // PB4 driven low
    // Bit 0 of the peripheral control register makes CA1 react to the rising edge, here ATN
    // becoming asserted. Writing $7F to the flag register then clears old flags, so the one tested
    // below comes from atnChanged().
    map.write(0x180C, 0x01);  // CA1 on ATN asserted
    map.read(0x180D);
    map.write(0x180D, 0x7F);
    drive.atnChanged(true);
    EXPECT_TRUE(drive.dataOut) << "the drive acknowledges ATN at once";
    EXPECT_EQ(map.via1.registers[DriveVIA6522::IFR] & DriveVIA6522::kIfrCa1, DriveVIA6522::kIfrCa1);
    map.write(0x1800, 0x10);
    EXPECT_FALSE(drive.dataOut) << "setting PB4 releases DATA";
    // Cleared again, so that a flag left from the assertion is not mistaken for an effect of the
    // release.
    map.write(0x180D, 0x7F);
    drive.atnChanged(false);
    EXPECT_EQ(map.via1.registers[DriveVIA6522::IFR] & DriveVIA6522::kIfrCa1, 0) << "a release is not an edge here";
}

TEST_F(Drive1571, DiskViaBytesAndStepping) {
    D1571Memory& map = drive.memoryMap();
    map.write(0x1C0C, 0x01);
    // A byte arriving from the disk sets the processor's V flag and byteReady. Registers 10 and 15
    // are read first because they return the byte without acknowledging it; reading register 1
    // returns it too but clears byteReady and the CA1 flag.
    map.via2.diskByteArrived(0xA7);
    EXPECT_TRUE(drive.processor().sr & CPU::FlagV);
    EXPECT_EQ(map.read(0x1C0A), 0xA7) << "register 10 is the disk byte";
    EXPECT_EQ(map.read(0x1C0F), 0xA7);
    EXPECT_TRUE(map.via2.byteReady) << "register 15 clears nothing";
    EXPECT_EQ(map.read(0x1C01), 0xA7);
    EXPECT_FALSE(map.via2.byteReady);
    EXPECT_EQ(map.via2.registers[DriveVIA6522::IFR] & DriveVIA6522::kIfrCa1, 0);

    map.write(0x1C02, 0x00);  // PB0-1 inputs: the stepper still follows ORB
    const int before = drive.surface().halfTrack;
    const uint8_t phase = map.via2.registers[DriveVIA6522::ORB] & 3;
    // The motor phase is the low two bits of ORB. Going to the next phase modulo 4, so that 3 is
    // followed by 0, moves the head up one half-track. The move takes time, so the surface is
    // advanced by kHalfTrackCycles before the check.
    map.write(0x1C00, uint8_t((phase + 1) & 3));
    drive.surface().advance(GCRDiskSurface::kHalfTrackCycles);
    EXPECT_EQ(drive.surface().halfTrack, before + 1);
}

TEST_F(Drive1571, ControllerReadsImageBlocks) {
    ASSERT_TRUE(drive.loadDisk(d64));
    drive.tick(2000);
    EXPECT_EQ(request('F', 18, 0, 0), 0);
    const std::vector<uint8_t> image = fileBytesOf(d64);
    const auto& ram = drive.memoryMap().ram;
    EXPECT_TRUE(std::equal(ram.begin() + 0x400, ram.begin() + 0x500, image.begin() + long(d64Offset(18, 0))));
    // The controller is handed image track numbers unchanged, so track 0 is refused, both in the
    // status and in lastError.
    EXPECT_EQ(request('F', 0, 0, 0) & FDC177x::kRecordNotFound, FDC177x::kRecordNotFound) << "image tracks start at 1";
    EXPECT_EQ(drive.lastError, D1571::kErrorRefused);
}

TEST_F(Drive1571, GcrHeadersCarryTrackAndIdOfTheSide) {
    ASSERT_TRUE(drive.loadDisk(d64));
    const std::vector<uint8_t> image = fileBytesOf(d64);
    // Bit 2 of the port asks for side 1 and bit 5 for 2 MHz. A D64 has one side, so the three
    // values must catch the same track 18 header.
    for (uint8_t port : {0x00, 0x04, 0x24}) {
        const std::vector<uint8_t> header = caughtHeader(port);
        ASSERT_EQ(header.size(), 8u);
        EXPECT_EQ(header[0], 0x08);
        EXPECT_EQ(header[3], 18) << "a D64 stays on side 0, port " << int(port);
        EXPECT_EQ(header[5], image[d64Offset(18, 0) + 0xA2]);
        EXPECT_EQ(header[4], image[d64Offset(18, 0) + 0xA3]);
        EXPECT_EQ(header[1], header[2] ^ header[3] ^ header[4] ^ header[5]);
    }
    ASSERT_TRUE(drive.loadDisk(d71WithUpperId()));
    EXPECT_TRUE(drive.doubleSided());
    std::vector<uint8_t> header = caughtHeader(0x04);
    ASSERT_EQ(header.size(), 8u);
    EXPECT_TRUE(drive.side());
    // Side 1 numbers its tracks from 36, so a head at track 18 finds 18 + 35 = 53 there.
    EXPECT_EQ(header[3], 53);
    EXPECT_EQ(header[5], 'Q');
    EXPECT_EQ(header[4], 'R');
    header = caughtHeader(0x20);
    EXPECT_EQ(header[3], 18) << "back on side 0, at 2 MHz";
    EXPECT_EQ(header[5], '7');
}

TEST_F(Drive1571, DensityAndTwoMegahertzTiming) {
    ASSERT_TRUE(drive.loadDisk(d64));
    drive.tick(5000);
    GCRDiskSurface& surface = drive.surface();
    ASSERT_EQ(surface.density, 3);
    const uint64_t length = surface.currentTrack()->length();
    // At 1 MHz a byte takes 26 cycles in density 3 and 32 in density 0, so 100 such periods must
    // pass 800 bits under the head in both cases. One bit of slack allows for a start in the
    // middle of a bit.
    for (const auto& [density, period] : {std::pair{3, 26}, std::pair{0, 32}}) {
        surface.density = uint8_t(density);
        const uint64_t start = surface.bitPosition;
        drive.tick(uint32_t(period * 100));
        // The position wraps at the end of the track. Adding the length first keeps the unsigned
        // difference from going below zero: on a 60000-bit track, moving from 59900 to 700 gives
        // 700 + 60000 - 59900 = 800.
        const uint64_t moved = (surface.bitPosition + length - start) % length;
        EXPECT_NEAR(double(moved), 800.0, 1.0) << "density " << density;
        drive.memoryMap().write(0x1C00, uint8_t(0x0C | (density << 5)));
    }

    // VIA 1 timer 1 loaded with 1000: it runs out after about 1000 processor cycles.
    for (bool fast : {false, true}) {
        drive.twoMhz = fast;
        D1571Memory& map = drive.memoryMap();
        // Clears a timer flag left from the pass before. $03E8 is then loaded low byte first,
        // because writing the high byte starts the countdown.
        map.write(0x180D, 0x7F);
        map.write(0x1804, 0xE8);
        map.write(0x1805, 0x03);
        // tick() counts 1 MHz cycles, so 600 of them are 600 processor cycles at normal speed but
        // 1200 at 2 MHz. The timer has run out by now in the fast pass alone; after 1100 it has in
        // both.
        drive.tick(600);
        EXPECT_EQ((map.via1.registers[DriveVIA6522::IFR] & DriveVIA6522::kIfrT1) != 0, fast) << fast;
        drive.tick(500);
        EXPECT_NE(map.via1.registers[DriveVIA6522::IFR] & DriveVIA6522::kIfrT1, 0) << fast;
    }
}

TEST_F(Drive1571, MountsKeepOrRefuse) {
    ASSERT_TRUE(drive.loadDisk(d64));
    EXPECT_FALSE(drive.doubleSided());
    // Keeps whatever the refused loads print out of the test log. A refusal must leave the earlier
    // disk mounted.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(drive.loadDisk(dir.file("absent.d71")));
    EXPECT_FALSE(drive.loadDisk(dir.file("disk.d81")));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(drive.mountedImagePath(), d64);

    // A program running from drive RAM survives a mount; the ROM's idle loop does not.
    drive.processor().pc = 0x0400;
    ASSERT_TRUE(drive.loadDisk(d64));
    EXPECT_EQ(drive.processor().pc, 0x0400);
    // The mount decides by the program counter: $0400 above is RAM and stays, while $C100 is ROM
    // and goes back to the entry at $C000.
    drive.processor().pc = 0xC100;
    ASSERT_TRUE(drive.loadDisk(d71WithUpperId()));
    EXPECT_EQ(drive.processor().pc, 0xC000);

    std::vector<IndicatorLampView> lamps;
    drive.indicators(lamps);
    ASSERT_EQ(lamps.size(), 2u);
    EXPECT_TRUE(lamps[0].on);
    EXPECT_EQ(lamps[0].colour, 1);
}

// A load reads and checks the file once: the mount after it takes that image instead of reading the
// file again, an image checked from another file is never taken, and nothing of the load stays
// beside the disk in the drive.
TEST_F(Drive1571, TheMountTakesTheImageItsLoadJustChecked) {
    std::unique_ptr<Disk> checked = DiskFactory::makeImage(DiskImageType::D64);
    ASSERT_TRUE(checked->load(d64));
    const std::string gone = dir.file("gone.d64");
    expectTheMountTakesTheCheckedImage(drive, std::move(checked), gone);

    // checkedPath ties checkedImage to the file it was read from. Here it names another file than
    // the one mounted, so the mount has to use an image of its own. The pointer is compared and
    // not followed, as the object may be gone by then.
    drive.checkedImage = DiskFactory::makeImage(DiskImageType::D64);
    drive.checkedPath = gone;
    const Disk* other = drive.checkedImage.get();
    drive.mountDisk(d64);
    EXPECT_NE(drive.disk(), other);
    EXPECT_EQ(drive.mountedImagePath(), d64);

    ASSERT_TRUE(drive.loadDisk(d71WithUpperId()));
    EXPECT_EQ(drive.checkedImage, nullptr);
    EXPECT_TRUE(drive.checkedPath.empty());
    EXPECT_TRUE(drive.doubleSided());
}

TEST_F(Drive1571, ControllerWritesReachTheFileOnFlush) {
    const std::string path = d71WithUpperId();
    ASSERT_TRUE(drive.loadDisk(path));
    const std::vector<uint8_t> before = fileBytesOf(path);
    std::vector<uint8_t> data(256);
    // As 5 is odd, the 256 bytes take each value once, so a block shifted by some bytes cannot
    // match.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 5 + 3);
    ASSERT_TRUE(drive.sectors.writeSector(40, 3, data.data(), 256));
    // writeSector() changes the image in memory and the file follows at flushDisk(). Comparing
    // whole files also shows that no other block was touched.
    EXPECT_EQ(fileBytesOf(path), before);
    drive.flushDisk();
    std::vector<uint8_t> expected = before;
    std::copy(data.begin(), data.end(), expected.begin() + long(d71Offset(40, 3)));
    EXPECT_EQ(fileBytesOf(path), expected);
    // A D71 has tracks 1 to 70; the tracks just outside both ends are refused.
    EXPECT_FALSE(drive.sectors.writeSector(71, 0, data.data(), 256));
    EXPECT_FALSE(drive.sectors.writeSector(0, 0, data.data(), 256));
}

// Runs in a child process: a file-size limit below the image's size cuts the save short part-way.
void failedSavesUnderAFileSizeLimit(Drive1571& t, const std::string& path, int track, unsigned sector, size_t offset) {
    // Failures that gtest records in a child process do not reach the parent. The preconditions
    // therefore go through requireInChild(), each with a number that differs from the exit code 0
    // the parent expects.
    requireInChild(t.drive.loadDisk(path), 1, "mount");
    const std::vector<uint8_t> original = fileBytesOf(path);
    std::vector<uint8_t> data(256);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 5 + 3);
    requireInChild(t.drive.sectors.writeSector(track, sector, data.data(), 256), 2, "write");
    std::vector<uint8_t> expected = original;
    std::copy(data.begin(), data.end(), expected.begin() + long(offset));

    // The limit is half the image, so the file cannot be written whole. The callback rereads the
    // sector from the drive, to show that the change outlives the failed save.
    checkSaveCutShort(t.drive, path, original.size() / 2, expected, [&] {
        std::vector<uint8_t> back(256);
        return t.drive.sectors.readSector(track, sector, back.data(), 256) && back == data;
    });
}

TEST_F(Drive1571, SaveCutShortByAFileSizeLimitKeepsOldFileAndChange) {
    struct Case {
        const char* name;
        bool d71;
        int track;
        unsigned sector;
    };
    // Track 40 lies on side 1 and does not exist on a 35-track D64, so each image type has its own
    // track and offset function.
    for (const Case& c : {Case{"disk.d64", false, 20, 3}, Case{"disk.d71", true, 40, 3}}) {
        SCOPED_TRACE(c.name);
        const std::string path = c.d71 ? d71WithUpperId() : d64;
        const size_t offset = c.d71 ? d71Offset(unsigned(c.track), c.sector) : d64Offset(unsigned(c.track), c.sector);
        // The mount, the limit and the failed save happen in the child, so this fixture's drive is
        // still untouched for the next case. The pattern is matched against the child's stderr.
        EXPECT_EXIT(failedSavesUnderAFileSizeLimit(*this, path, c.track, c.sector, offset),
                    ::testing::ExitedWithCode(0),
                    std::string("unable to save '.*") + c.name + "'; the changes stay in the drive");
    }
}

TEST_F(Drive1571, ChunkRoundTrip) {
    ASSERT_TRUE(drive.loadDisk(d64));
    drive.tick(3000);
    const std::vector<uint8_t> saved = chunkOf(drive);
    D1571 other(9, rom);
    ASSERT_TRUE(other.loadDisk(d64));
    ASSERT_TRUE(loadChunk(other, saved));
    EXPECT_EQ(chunkOf(other), saved);
    // Equal chunks right after loading would not reveal state that the chunk leaves out. Running
    // both drives 40 * 13 = 520 cycles gives such a gap the chance to show as a difference.
    for (int i = 0; i < 40; ++i) {
        drive.tick(13);
        other.tick(13);
    }
    EXPECT_EQ(chunkOf(other), chunkOf(drive)) << "both run on alike";

    D1571 empty(9, rom);
    // Taken before the refused load, to show that a refusal leaves no part of the chunk behind.
    const std::vector<uint8_t> before = chunkOf(empty);
    EXPECT_FALSE(loadChunk(empty, saved)) << "the chunk's disk is not in this drive";
    EXPECT_EQ(chunkOf(empty), before);
    EXPECT_FALSE(loadChunk(other, std::vector<uint8_t>(saved.begin(), saved.end() - 30)));
}

// A chunk of the version before the head's travel and the written tracks were kept still loads: the
// head then rests on its half-track and nothing written waits.
TEST_F(Drive1571, AnOlderChunkLoadsWithTheHeadAtRest) {
    ASSERT_TRUE(drive.loadDisk(d64));
    drive.tick(3000);
    std::vector<uint8_t> bytes = chunkOf(drive);
    // Saving the mechanics alone yields their exact size, so the cut below follows their layout
    // without a fixed number.
    StateWriter mechanics;
    drive.surface().saveMechanics(mechanics);
    // File header (8), tag (4), length (4), version (4): the mechanics stand just before the
    // interrupt line's byte at the end.
    const size_t cut = mechanics.buffer().size();
    bytes.erase(bytes.end() - 1 - std::ptrdiff_t(cut), bytes.end() - 1);
    // The length counts what follows it, so the 16 bytes of file header, tag and length are left
    // out. It is stored low byte first from offset 12: with 300 bytes left it is 284, written as
    // $1C $01 $00 $00.
    const uint32_t length = uint32_t(bytes.size() - 16);
    for (int i = 0; i < 4; ++i) bytes[12 + size_t(i)] = uint8_t(length >> (8 * i));
    bytes[16] = 3;
    D1571 other(9, rom);
    ASSERT_TRUE(other.loadDisk(d64));
    ASSERT_TRUE(loadChunk(other, bytes));
    EXPECT_FALSE(other.surface().headMoving());
    EXPECT_FALSE(other.surface().anyDirty());
    EXPECT_EQ(other.surface().halfTrack, drive.surface().halfTrack);
}

// Saved at 2 MHz while the head travels between half-tracks and with a track written but not yet
// back in the image: the copy that loads it goes on exactly as the drive does (the chunks, which hold
// the head's place and the written tracks, stay equal cycle after cycle).
TEST_F(Drive1571, HeadTravelAndWrittenTracksGoOnAfterALoad) {
    ASSERT_TRUE(drive.loadDisk(d64));
    drive.tick(3000);
    writeATrackAndStartAStep(drive.surface());
    // A fatal assertion inside the helper returns from the helper alone, so the test has to stop
    // itself.
    if (HasFatalFailure()) return;
    // 2 MHz, as the ROM selects it: VIA 1's port A bit 5 as an output, set.
    D1571VIA& serial = drive.serialVia();
    // Each value is read first so that the other port A bits are kept. Register 15 reads port A
    // without the handshake effects of register 1.
    serial.writeRegister(3, uint8_t(serial.readRegister(3) | 0x20));
    serial.writeRegister(1, uint8_t(serial.readRegister(15) | 0x20));
    ASSERT_TRUE(drive.twoMhz);
    // Saved after single drive cycles in turn, at instructions' edges and inside them.
    for (int point = 0; point < 6; ++point) {
        // Each pass moves the drive on by 1 + 40 * 7 = 281 cycles, and a fresh copy picks up from
        // there.
        drive.tick(1);
        const std::vector<uint8_t> saved = chunkOf(drive);
        D1571 other(9, rom);
        ASSERT_TRUE(other.loadDisk(d64));
        ASSERT_TRUE(loadChunk(other, saved));
        ASSERT_EQ(chunkOf(other), saved);
        EXPECT_EQ(other.surface().headMoving(), drive.surface().headMoving());
        EXPECT_TRUE(other.surface().anyDirty());
        for (int step = 0; step < 40; ++step) {
            drive.tick(7);
            other.tick(7);
            ASSERT_EQ(chunkOf(other), chunkOf(drive)) << "point " << point << ", after " << (step + 1) * 7;
        }
    }
}

}  // namespace
