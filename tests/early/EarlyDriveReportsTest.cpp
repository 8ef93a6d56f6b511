/*
 * Checks the VIA reports of a 1541 that sits on a bus of its own, with no monitor and no machine
 * around it. ReportedDrive connects drive, bus and backend; a test writes VIA registers by hand,
 * calls a report function through print, and compares the whole captured text.
 */
#include <gtest/gtest.h>

#include <string>

#include "iec/D1541.h"
#include "iec/D1541VIA.h"
#include "iec/IECBUS.h"
#include "monitor/DriveReports.h"
#include "monitor/MLMonitorBackend.h"

// The earlier VIA reports: the register lines and the interrupt line, and for VIA 2 the decoded
// mechanics; no timer run-time state.

namespace {

std::string testRom(const char* half) { return std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-" + half + ".bin"; }

template <typename Report>
std::string captured(Report report, const MLMonitorBackend& backend, int32_t device) {
    testing::internal::CaptureStdout();
    report(backend, device);
    return testing::internal::GetCapturedStdout();
}

struct ReportedDrive {
    ReportedDrive() : drive(8, testRom("lo"), testRom("hi")) {
        bus.attach(8, &drive);
        backend.iecBus = &bus;
    }
    // Detaching here, before the members are destroyed, takes the drive off the bus while both
    // still exist.
    ~ReportedDrive() { bus.detach(8); }

    template <typename Report>
    std::string print(Report report, int32_t device = 8) {
        return captured(report, backend, device);
    }

    D1541 drive;
    IECBUS bus;
    MLMonitorBackend backend;
};

TEST(EarlyDriveReports, Via1OfA1541) {
    ReportedDrive r;
    D1541VIA& via = r.drive.serialVia();
    via.writeRegister(2, 0x1A);
    via.writeRegister(0, 0x10);
    // Writing the high byte in the next line loads the counter from the latch. No tick follows, so
    // counter and latch both still show $1234.
    via.writeRegister(4, 0x34);
    via.writeRegister(5, 0x12);
    // Bit 7 of an IER write means set: 0xC0 enables bit 6 and reads back as $40. Raising that same
    // flag adds the summary bit, so IFR shows $C0 and the interrupt is active.
    via.writeRegister(14, 0xC0);
    via.raiseIfr(0x40);
    EXPECT_EQ(r.print(printDriveVIA1),
              "VIA1 Registers:\n"
              "  ORB: $10  ORA: $00\n"
              "  DDRB: $1A  DDRA: $00\n"
              "  T1 Low Byte:  $34  T1 High Byte: $12\n"
              "  T1 Latch Low: $34  T1 Latch High:$12\n"
              "  T2 Low Byte:  $00  T2 High Byte: $00\n"
              "  T1 Counter:   $1234  T1 Latch: $1234\n"
              "  T2 Counter:   $0000\n"
              "  Serial Shift: $00\n"
              "  Aux Control:  $00\n"
              "  Periph Ctrl:  $00\n"
              "  IFR:          $C0\n"
              "  IER:          $40\n"
              "  ORA(no HS):   $00\n"
              "  IRQ Active:   YES\n");
}

TEST(EarlyDriveReports, Via2OfA1541WithItsMechanics) {
    ReportedDrive r;
    D1541VIA& via = r.drive.diskVia();
    // $4C has bits 2 and 3 set for motor and LED, and bits 5 and 6 hold 2, the density code.
    via.writeRegister(0, 0x4C);
    via.writeRegister(2, 0x6F);
    via.writeRegister(12, 0xEE);
    via.writeRegister(8, 0x10);
    via.writeRegister(9, 0x27);
    // The first tick after the high-byte write does not count, so two ticks take timer 2 from
    // $2710 to $270F.
    via.tick(2);
    EXPECT_EQ(r.print(printDriveVIA2),
              "VIA2 Registers (Mechanics):\n"
              "  ORB: $4C  ORA: $00\n"
              "  DDRB: $6F  DDRA: $00\n"
              "  T1 Low Byte:   $00  T1 High Byte:  $00\n"
              "  T1 Latch Low:  $00  T1 Latch High: $00\n"
              "  T2 Low Byte:   $0F  T2 High Byte:  $27\n"
              "  T1 Counter:    $0000  T1 Latch: $0000\n"
              "  T2 Counter:    $270F\n"
              "  Serial Shift:  $00\n"
              "  Aux Control:   $00\n"
              "  Periph Ctrl:   $EE\n"
              "  IFR:           $00\n"
              "  IER:           $00\n"
              "  ORA(no HS):    $00\n"
              "\n"
              "Mechanics (decoded):\n"
              "  Motor:   ON\n"
              "  LED:     ON\n"
              "  Density: code=2 (0-3)\n"
              "  IRQ Active: NO\n");
}

TEST(EarlyDriveReports, RefusalsBeforeAnyRegister) {
    ReportedDrive r;
    // The bus is there but has no device 9; the next case has no bus, which is reported before the
    // device is looked up.
    EXPECT_EQ(r.print(printDriveVIA1, 9), "No such device with ID:9\n");
    EXPECT_EQ(captured(printDriveVIA2, MLMonitorBackend{}, 8), "No IEC bus attached.\n");
}

}  // namespace
