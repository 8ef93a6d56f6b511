#include <gtest/gtest.h>

#include "iec/D1571.h"
#include "iec/IECBUS.h"
#include "tests/early/EarlyDriveSupport.h"

// The 1571's CIA and controller in the earlier build: the plain drive CIA through the 1571 port table
// (port A reads $FF, port B $00, nothing reaches the bus lines), the countdown controller at 256
// bytes a sector.

namespace {

struct Early1571 : ::testing::Test {
    Early1571() : drive(8, spinningDriveRom(dir)) {
        bus.attach(8, &drive);
        drive.reset();
    }
    ~Early1571() override { bus.detach(8); }

    ScratchDir dir;
    IECBUS bus;
    D1571 drive;
};

TEST_F(Early1571, CiaPortsAreWiredToNothing) {
    D1571Memory& map = drive.memoryMap();
    drive.tick(4);
    EXPECT_EQ(map.read(0x4000), 0xFF);
    EXPECT_EQ(map.read(0x4001), 0x00);
    bus.setC64Atn(false);
    bus.setC64Data(false);
    drive.tick(4);
    EXPECT_EQ(map.read(0x4001), 0x00) << "the bus lines do not reach the 1571's CIA";
    EXPECT_EQ(map.read(0x400D) & DriveCIA::kFlag, 0);
    bus.setC64Atn(true);
    bus.setC64Data(true);

    map.write(0x4003, 0x1A);
    map.write(0x4001, 0x0A);
    EXPECT_EQ(map.read(0x4001), 0x0A);
    EXPECT_TRUE(bus.dataLevel) << "port B outputs drive no bus line";
    EXPECT_TRUE(bus.clkLevel);
}

TEST_F(Early1571, CiaTimerAndControllerInterruptTheProcessor) {
    D1571Memory& map = drive.memoryMap();
    EXPECT_EQ(map.fdc.sectorLength, 256);
    map.write(0x4004, 5);
    map.write(0x4005, 0);
    map.write(0x400D, 0x81);
    map.write(0x400E, 0x09);
    drive.tick(4);
    EXPECT_FALSE(drive.interruptLine().active);
    drive.tick(4);
    EXPECT_TRUE(drive.interruptLine().active);
    map.read(0x400D);
    drive.tick(1);
    EXPECT_FALSE(drive.interruptLine().active);
    map.write(0x2000, 0xD0);
    drive.tick(1);
    EXPECT_TRUE(drive.interruptLine().active);
}

// The 1571's chunk carries the earlier CIA and controller payloads and takes them back.
TEST_F(Early1571, StateChunkCarriesTheChips) {
    D1571Memory& map = drive.memoryMap();
    map.write(0x4004, 0x34);
    map.write(0x4005, 0x12);
    map.write(0x400E, 0x01);
    map.write(0x2001, 17);
    map.write(0x2000, 0x50);  // step in, counted in the track register
    drive.tick(100);
    const std::vector<uint8_t> saved = driveChunk(drive);

    D1571 other(8, spinningDriveRom(dir));
    ASSERT_TRUE(loadDriveChunk(other, saved));
    EXPECT_EQ(driveChunk(other), saved);
    EXPECT_EQ(other.memoryMap().cia.timerALatch, 0x1234);
    EXPECT_TRUE(other.memoryMap().cia.timerARunning);
    EXPECT_EQ(other.memoryMap().fdc.track, 18);
}

// VIA 1 port A bit 7 is the drive's ready line (0 = ready): with a disk in the drive it follows VIA 2's
// byte ready; without one the floppy controller's data request and interrupt reach it.
TEST_F(Early1571, ReadyLineOnVia1PortABit7) {
    D1571Memory& map = drive.memoryMap();
    auto readyBit = [&map] { return map.read(0x1801) & 0x80; };
    map.write(0x1803, 0x00);  // port A all inputs

    EXPECT_EQ(readyBit(), 0x80) << "no disk, controller idle";
    map.write(0x2000, 0x08);  // Restore
    EXPECT_EQ(readyBit(), 0x80) << "busy, no interrupt yet";
    drive.tick(600);
    ASSERT_TRUE(map.fdc.intrq);
    EXPECT_EQ(readyBit(), 0x00) << "the controller's interrupt";
    map.read(0x2000);
    EXPECT_EQ(readyBit(), 0x80) << "a status read takes the interrupt back";
    map.fdc.drq = true;
    EXPECT_EQ(readyBit(), 0x00) << "the controller's data request";
    map.fdc.drq = false;
    map.via2.byteReady = true;
    EXPECT_EQ(readyBit(), 0x80) << "VIA 2's byte ready does not count without a disk";

    const std::string disk = dir.file("blank.d64");
    writeFileBytes(disk, std::vector<uint8_t>(174848, 0));
    ASSERT_TRUE(drive.loadDisk(disk));
    map.via2.byteReady = true;
    EXPECT_EQ(readyBit(), 0x00) << "with a disk: VIA 2's byte ready";
    map.via2.byteReady = false;
    map.fdc.intrq = true;
    EXPECT_EQ(readyBit(), 0x80) << "with a disk the controller does not reach it";
}

}  // namespace
