/*
 * Checks the monitor's text reports on a 1581's CIA and floppy controller against whole expected
 * strings. The fixture puts a drive on an IEC bus and hands that bus to the monitor backend,
 * through which the reports find the drive. The tests set chip state by writing to the drive's
 * memory map and ticking the drive, then compare what a report prints to stdout. The last test
 * covers a device number with no drive and a backend without a bus.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iec/D1581.h"
#include "iec/IECBUS.h"
#include "monitor/DriveReports.h"
#include "monitor/MLMonitorBackend.h"
#include "tests/early/EarlyDriveSupport.h"

// The drive CIA and controller reports of a 1581 on device 8, word for word.

namespace {

struct ReportedDrive : ::testing::Test {
    ReportedDrive() : drive(8, spinningDriveRom(dir)) {
        bus.attach(8, &drive);
        drive.reset();
        backend.iecBus = &bus;
    }
    // The body runs before the members are destroyed, so the bus lets go of the drive while both
    // still exist.
    ~ReportedDrive() override { bus.detach(8); }

    // Takes any callable with the reports' signature, so a lambda can stand in for a report
    // function. The device number passed is fixed at 8.
    template <typename Report>
    std::string captured(Report report) {
        testing::internal::CaptureStdout();
        report(backend, 8);
        return testing::internal::GetCapturedStdout();
    }

    // Must stay declared before the drive: members are built in declaration order, and the drive's
    // constructor argument uses this directory.
    ScratchDir dir;
    IECBUS bus;
    D1581 drive;
    MLMonitorBackend backend;
};

TEST_F(ReportedDrive, CiaReportEndsWithTheControlRegisters) {
    D1581Memory& map = drive.memoryMap();
    // Control register A comes last, so timer A starts with its latch already at $0300. The $83
    // written to $400D is listed as $03, because bit 7 only selects setting or clearing of the
    // mask bits.
    const std::pair<uint16_t, uint8_t> writes[] = {
        {0x4002, 0x65}, {0x4000, 0x21}, {0x4003, 0x1A}, {0x4001, 0x08}, {0x4004, 0x00}, {0x4005, 0x03},
        {0x4006, 0xCD}, {0x4007, 0xAB}, {0x4008, 0x01}, {0x4009, 0x02}, {0x400A, 0x03}, {0x400B, 0x04},
        {0x400C, 0x5A}, {0x400D, 0x83}, {0x400E, 0x01}};
    for (const auto& [address, value] : writes) map.write(address, value);
    // Timer A counts 16 cycles down, $0300 - $10 = $02F0, while timer B, never started, still
    // shows $ABCD.
    drive.tick(0x10);
    EXPECT_EQ(captured(printDriveCIA),
              "CIA Registers:\n"
              "  PORTA:            $21      PORTB:            $08\n"
              "  DDRA:             $65      DDRB:             $1A\n"
              "  TimerA Low Byte:  $F0      TimerA High Byte: $02\n"
              "  TimerB Low Byte:  $CD      TimerB High Byte: $AB\n"
              "  TimerA Counter:   $02F0    TimerA Latch:     $0300\n"
              "  TimerB Counter:   $ABCD    TimerB Latch:     $ABCD\n"
              "  TOD 10ths:        $01      TOD Seconds:      $02\n"
              "  TOD Minutes:      $03      TOD Hours:        $04\n"
              "  Serial Data:      $5A      IER:              $03\n"
              "  CRA:              $01      CRB:              $00\n");
}

TEST_F(ReportedDrive, ControllerReportAfterAForcedInterruptAndInARead) {
    D1581Memory& map = drive.memoryMap();
    map.write(0x6001, 18);
    map.write(0x6002, 3);
    map.write(0x6003, 0xA5);
    // No tick follows: the forced interrupt shows INTRQ at once, with BUSY clear.
    map.write(0x6000, 0xD0);
    EXPECT_EQ(captured(printDriveFDC),
              "FDC Registers:\n"
              "  Status:  $00  [BUSY=N DRQ=N LOST/T0=N CRC=N RNF=N SPIN/DD=N WP=N MOTOR=N]\n"
              "  Command: $D0  FORCE INT (IV)\n"
              "  Track:   $12 (18)\n"
              "  Sector:  $03 (3)\n"
              "  Data:    $A5 (165)\n"
              "  DRQ:     N  (check=N)\n"
              "  INTRQ:   Y  (check=Y)\n"
              "  Sector Size: $0200 (512 bytes)\n"
              "  Data Index:  $0000 (0)\n"
              "  In-Progress: read=N write=N cyclesUntilEvent=0\n");

    const std::string disk = dir.file("c3.d81");
    // 819200 bytes are 80 tracks of 2 sides with 10 sectors of 512 bytes. With one fill value,
    // whichever sector is read delivers $C3.
    writeFileBytes(disk, std::vector<uint8_t>(819200, 0xC3));
    ASSERT_TRUE(drive.loadDisk(disk));
    map.write(0x6001, 18);
    map.write(0x6002, 3);
    map.write(0x6000, 0x80);
    // Stops 500 cycles short of the first byte, which is due 2000 cycles after the command, so
    // BUSY is set without DRQ.
    drive.tick(1500);
    EXPECT_EQ(captured(printDriveFDC),
              "FDC Registers:\n"
              "  Status:  $01  [BUSY=Y DRQ=N LOST/T0=N CRC=N RNF=N SPIN/DD=N WP=N MOTOR=N]\n"
              "  Command: $80  READ SECTOR (II)\n"
              "  Track:   $12 (18)\n"
              "  Sector:  $03 (3)\n"
              "  Data:    $00 (0)\n"
              "  DRQ:     N  (check=N)\n"
              "  INTRQ:   N  (check=N)\n"
              "  Sector Size: $0200 (512 bytes)\n"
              "  Data Index:  $0000 (0)\n"
              "  In-Progress: read=Y write=N cyclesUntilEvent=500\n");
    drive.tick(500);
    // Two reads of the data register move the index from 0 to 2.
    map.read(0x6003);
    map.read(0x6003);
    EXPECT_EQ(captured(printDriveFDC),
              "FDC Registers:\n"
              "  Status:  $03  [BUSY=Y DRQ=Y LOST/T0=N CRC=N RNF=N SPIN/DD=N WP=N MOTOR=N]\n"
              "  Command: $80  READ SECTOR (II)\n"
              "  Track:   $12 (18)\n"
              "  Sector:  $03 (3)\n"
              "  Data:    $C3 (195)\n"
              "  DRQ:     Y  (check=Y)\n"
              "  INTRQ:   N  (check=N)\n"
              "  Sector Size: $0200 (512 bytes)\n"
              "  Data Index:  $0002 (2)\n"
              "  In-Progress: read=Y write=N cyclesUntilEvent=0\n");
}

TEST_F(ReportedDrive, DevicesWithoutTheChips) {
    // The lambda ignores the 8 it is given and asks for device 9, where nothing is attached.
    EXPECT_EQ(captured([](const MLMonitorBackend& b, int32_t) { printDriveCIA(b, 9); }), "No such device with ID:9\n");
    // Clears only the backend's pointer; the fixture's bus remains for the destructor to detach
    // from.
    backend.iecBus = nullptr;
    EXPECT_EQ(captured(printDriveCIA), "No IEC bus attached.\n");
}

}  // namespace
