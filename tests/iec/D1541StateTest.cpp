#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

#include "cpu/CpuStateCodec.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/ScratchDir.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/D1541.h"
#include "iec/D64.h"
#include "iec/IECBUS.h"
#include "tests/iec/DriveChunkSupport.h"
#include "tests/iec/DriveMachineSupport.h"

namespace {

// Runs the drive's ROM for a while with a disk in and the head moved, so the chunk holds more than
// power-on values.
void exercise(D1541& drive, IECBUS& bus) {
    drive.surface().motorRunning = true;
    drive.serialVia().writeRegister(0, 0x10);
    bus.setC64Lines(false, true, true);
    for (int i = 0; i < 20000; ++i) drive.tick(1);
}

// A copy of the test disk of its own, which a drive may write back to.
struct ScratchDisk {
    ScratchDir dir;
    std::string path = dir.file("disk.d64");
    ScratchDisk() { std::filesystem::copy_file(DriveMachine::testDisk(), path); }
};

// A 1541 on a serial bus of its own.
struct DriveOnBus {
    IECBUS bus;
    D1541 drive{8, DriveMachine::testRom("lo"), DriveMachine::testRom("hi")};
    DriveOnBus() { bus.attach(8, &drive); }
};

TEST(D1541State, ChunkRoundTripsAndOutOfRangeFieldsRefuseItWhole) {
    ScratchDisk scratch;
    const std::string& disk = scratch.path;
    DriveOnBus original;
    D1541& drive = original.drive;
    ASSERT_TRUE(drive.loadDisk(disk));
    exercise(drive, original.bus);
    const std::vector<uint8_t> saved = chunkOf(drive);

    D1541 copy(8, DriveMachine::testRom("lo"), DriveMachine::testRom("hi"));
    ASSERT_TRUE(copy.loadDisk(disk));
    ASSERT_TRUE(loadChunk(copy, saved));
    EXPECT_EQ(chunkOf(copy), saved);

    // Field offsets inside the payload: after the 8-byte file header, tag, length, version, device,
    // the processor's registers and run-time payload.
    StateWriter probe;
    probe.beginFile();
    probe.beginChunk("D541");
    probe.writeU32(1);
    probe.writeU8(8);
    CpuStateCodec::saveRegisters(copy.processor(), probe);
    CpuStateCodec::saveRuntime(copy.processor(), probe);
    const size_t fields = probe.buffer().size();  // motorRunning, diskPresent, writeProtect, track...
    struct Damage {
        size_t offset;
        uint8_t value;
    };
    const Damage damages[] = {{fields + 3, 40}, {fields + 5, 4}, {fields + 6, 200}, {fields + 8, 99}};
    const std::vector<uint8_t> before = chunkOf(copy);
    for (const Damage& damage : damages) {
        std::vector<uint8_t> bad = saved;
        bad[damage.offset] = damage.value;
        EXPECT_FALSE(loadChunk(copy, bad)) << damage.offset;
        EXPECT_EQ(chunkOf(copy), before) << "a refused chunk changes nothing";
    }
    std::vector<uint8_t> cut(saved.begin(), saved.end() - 10);
    EXPECT_FALSE(loadChunk(copy, cut));
    EXPECT_EQ(chunkOf(copy), before);
}

TEST(D1541State, OnSecondaryAddressAnswersTheStatus) {
    D1541 drive(8, DriveMachine::testRom("lo"), DriveMachine::testRom("hi"));
    EXPECT_EQ(drive.onSecondaryAddress(0), int(DriveStatus::READING));
    EXPECT_EQ(drive.onSecondaryAddress(1), int(DriveStatus::WRITING));
    EXPECT_EQ(drive.onSecondaryAddress(15), int(DriveStatus::READY));
    EXPECT_THROW(D1541(8, DriveMachine::testRom("lo"), DriveMachine::testDisk()), std::runtime_error);
}

TEST(D1541Mount, MountingWhileRunningFromRamKeepsTheProcessorAndEjectShowsTrack18) {
    ScratchDir dir;
    const std::string disk = dir.file("disk.d64");
    std::filesystem::copy_file(DriveMachine::testDisk(), disk);
    D1541 drive(8, DriveMachine::testRom("lo"), DriveMachine::testRom("hi"));
    drive.processor().pc = 0x0300;
    ASSERT_TRUE(drive.loadDisk(disk));
    EXPECT_EQ(drive.processor().pc, 0x0300);
    for (uint8_t phase : {1, 2, 3, 0, 1}) drive.stepHead(uint8_t((phase + 3) & 3), phase);
    drive.ejectDisk();
    EXPECT_FALSE(drive.hasDisk());
    EXPECT_EQ(drive.track(), 18);
    EXPECT_TRUE(drive.mountedImagePath().empty());
}

// Random damage to the test disk's directory, BAM and file blocks, then everything a drive does with
// an image: load, list, read, mount, build all 35 tracks, write a byte, flush. Nothing may crash or
// hang (this binary also runs under the sanitizers' build).
TEST(D1541Mount, MutatedImagesNeverCrashTheDrive) {
    ScratchDir dir;
    D64 pristine;
    ASSERT_TRUE(pristine.load(DriveMachine::testDisk()));
    std::mt19937 random(64);
    D1541 drive(8, DriveMachine::testRom("lo"), DriveMachine::testRom("hi"));
    const std::pair<uint8_t, uint8_t> targets[] = {{18, 0}, {18, 1}, {17, 0}, {17, 1}};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (int round = 0; round < 12; ++round) {
        std::vector<uint8_t> bytes = pristine.imageData;
        for (int m = 0; m < 8; ++m) {
            const auto [t, s] = targets[random() % 4];
            bytes[pristine.sectorOffset(t, s) + random() % 256] = uint8_t(random());
        }
        const std::string path = dir.file("m" + std::to_string(round) + ".d64");
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        if (!drive.loadDisk(path)) continue;
        drive.disk()->listDirectory();
        drive.disk()->readFile("ROMEO & JULIET");
        GCRDiskSurface& surface = drive.surface();
        surface.motorRunning = true;
        for (int track = 0; track < 35; ++track) {
            surface.halfTrack = 2 * track;
            surface.trackIndex = track;
            surface.advance(26 * 3);
        }
        surface.setWriteMode(true);
        surface.advance(26 * 2);
        surface.setWriteMode(false);
        drive.flushDisk();
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

}  // namespace

namespace {

// A state saved while the head travels between half-tracks and with a track written but not yet
// back in the image: the copy that loads it goes on exactly as the drive does (the chunks, which
// hold the head's place and the written tracks, stay equal cycle after cycle).
TEST(D1541State, HeadTravelAndWrittenTracksGoOnAfterALoad) {
    ScratchDisk scratch;
    const std::string& disk = scratch.path;
    DriveOnBus original;
    D1541& drive = original.drive;
    ASSERT_TRUE(drive.loadDisk(disk));
    exercise(drive, original.bus);
    writeATrackAndStartAStep(drive.surface());
    if (HasFatalFailure()) return;
    const std::vector<uint8_t> saved = chunkOf(drive);

    DriveOnBus other;
    D1541& copy = other.drive;
    other.bus.setC64Lines(false, true, true);  // the computer's side of the bus, as exercise() left it
    ASSERT_TRUE(copy.loadDisk(disk));
    ASSERT_TRUE(loadChunk(copy, saved));
    ASSERT_EQ(chunkOf(copy), saved);
    EXPECT_TRUE(copy.surface().headMoving());
    EXPECT_TRUE(copy.surface().anyDirty());
    for (int step = 0; step < 20; ++step) {
        drive.surface().advance(100);
        copy.surface().advance(100);
        ASSERT_EQ(chunkOf(copy), chunkOf(drive)) << "after " << (step + 1) * 100 << " cycles";
    }
    EXPECT_FALSE(copy.surface().headMoving());
}

}  // namespace

namespace {

// The interrupt line follows the VIAs only when the processor reaches one, so inside an instruction
// it may stand apart from them: the chunk keeps it as it stood. An older chunk, without it, has the
// line as the VIAs drive it.
TEST(D1541State, InterruptLineLoadsAsItStoodAndOlderChunksTakeTheChips) {
    ScratchDisk scratch;
    const std::string& disk = scratch.path;
    DriveOnBus original;
    D1541& drive = original.drive;
    ASSERT_TRUE(drive.loadDisk(disk));
    exercise(drive, original.bus);
    drive.updateIrq();
    ASSERT_TRUE(drive.interruptLine().active);
    // Every flag disabled: neither VIA asks now, the line has not followed yet.
    drive.serialVia().writeRegister(14, 0x7F);
    drive.diskVia().writeRegister(14, 0x7F);
    ASSERT_FALSE(drive.serialVia().irqActive() || drive.diskVia().irqActive());
    const std::vector<uint8_t> saved = chunkOf(drive);

    struct Case {
        const char* what;
        uint32_t version;
        bool lineActive;
    };
    for (const Case& c : {Case{"this version", Drive::kStateVersion, true}, Case{"version 2", 2, false}}) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> chunk = saved;
        if (c.version < Drive::kStateVersion) {
            chunk.pop_back();
            chunk[12] = uint8_t(chunk[12] - 1);  // the payload's length, low byte
            chunk[16] = uint8_t(c.version);
        }
        DriveOnBus other;
        D1541& copy = other.drive;
        other.bus.setC64Lines(false, true, true);
        ASSERT_TRUE(copy.loadDisk(disk));
        ASSERT_TRUE(loadChunk(copy, chunk));
        EXPECT_EQ(copy.interruptLine().active, c.lineActive);
    }

    // A chunk of a later version is refused and leaves the drive as it was.
    std::vector<uint8_t> later = saved;
    later[16] = uint8_t(Drive::kStateVersion + 1);
    D1541 copy(8, DriveMachine::testRom("lo"), DriveMachine::testRom("hi"));
    ASSERT_TRUE(copy.loadDisk(disk));
    const std::vector<uint8_t> before = chunkOf(copy);
    EXPECT_FALSE(loadChunk(copy, later));
    EXPECT_EQ(chunkOf(copy), before);
}

}  // namespace
