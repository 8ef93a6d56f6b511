/*
 * Prints the state of a drive's floppy controller as one block of text. findReportedDrive supplies
 * the drive or reports why there is none, and a drive without the controller gets its own message.
 * Values come from the pointers in registerView through at(), so an empty pointer shows as zero or
 * N.
 */
#include "monitor/DriveReports.h"

#include <iostream>

#include "iec/Drive.h"
#include "iec/DriveFDCBase.h"
#include "monitor/DriveReportFields.h"
#include "monitor/MonitorArguments.h"

using namespace drive_report;

namespace {

// The upper four bits select the name and the lower four are dropped: $88 shifts down to 8 and
// gives READ SECTOR (II).
const char* fdcCommandName(uint8_t command) {
    switch (command >> 4) {
        case 0x0: return "RESTORE (I)";
        case 0x1: return "SEEK (I)";
        case 0x2: return "STEP (I)";
        case 0x4: return "STEP IN (I)";
        case 0x6: return "STEP OUT (I)";
        case 0x8: return "READ SECTOR (II)";
        case 0xA: return "WRITE SECTOR (II)";
        case 0xC: return "READ ADDRESS (III)";
        case 0xD: return "FORCE INT (IV)";
        case 0xE: return "READ TRACK (III)";
        case 0xF: return "WRITE TRACK (III)";
        default: return "UNKNOWN";
    }
}

}  // namespace

void printDriveFDC(const MLMonitorBackend& backend, int32_t device) {
    Drive* drive = findReportedDrive(backend, device);
    if (drive == nullptr) return;
    DriveFDCBase* fdc = drive->chips().fdc;
    if (fdc == nullptr) {
        std::cout << "Drive does not have a FDC\n";
        return;
    }
    const FdcRegisterView v = fdc->registerView();
    // Copied once, so the hexadecimal value and the eight decoded bits on the line describe the
    // same moment.
    const uint8_t status = at(v.status);
    // Bit 0 is the lowest: a status of $81 shows BUSY=Y and MOTOR=Y, with N for the six bits
    // between.
    const auto statusBit = [status](int b) { return yn((status >> b) & 1); };
    // Shows a byte in both bases and ends the line itself: $12 becomes "$12 (18)". to_string
    // promotes the byte to int, so it prints a number and not a character.
    const auto numbered = [](uint8_t value) { return "$" + hexByteText(value) + " (" + std::to_string(value) + ")\n"; };
    std::string text = "FDC Registers:\n";
    text += "  Status:  $" + hexByteText(status) + "  [BUSY=" + statusBit(0) + " DRQ=" + statusBit(1) +
            " LOST/T0=" + statusBit(2) + " CRC=" + statusBit(3) + " RNF=" + statusBit(4) + " SPIN/DD=" + statusBit(5) +
            " WP=" + statusBit(6) + " MOTOR=" + statusBit(7) + "]\n";
    text += "  Command: $" + hexByteText(at(v.command)) + "  " + fdcCommandName(at(v.command)) + "\n";
    text += "  Track:   " + numbered(at(v.track));
    text += "  Sector:  " + numbered(at(v.sector));
    text += "  Data:    " + numbered(at(v.data));
    // The view's value and the controller's own flag method are printed side by side, so a
    // difference between them is visible. The INTRQ line does the same.
    text += std::string("  DRQ:     ") + yn(at(v.drq)) + "  (check=" + yn(fdc->drqFlag()) + ")\n";
    text += std::string("  INTRQ:   ") + yn(at(v.intrq)) + "  (check=" + yn(fdc->intrqFlag()) + ")\n";
    const uint16_t size = at(v.sectorLength);
    const uint16_t index = at(v.dataIndex);
    text += "  Sector Size: $" + hexWordText(size) + " (" + std::to_string(size) + " bytes)\n";
    text += "  Data Index:  $" + hexWordText(index) + " (" + std::to_string(index) + ")\n";
    text += std::string("  In-Progress: read=") + yn(at(v.transferActive)) + " write=" + yn(at(v.writeMode)) +
            " cyclesUntilEvent=" + std::to_string(at(v.busyCountdown)) + "\n";
    std::cout << text;
}
