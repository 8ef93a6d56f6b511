/*
 * Looks up drives on the IEC bus and prints reports about them, or steps a drive's processor.
 * findReportedDrive is the common entry for a device number: it prints the reason for a failure
 * itself, so callers just return on null. reportedCpu and findReportedVia build on it in the same
 * way for the processor and the VIA chips. The print functions collect their text in a string and
 * write it at the end, while stepDriveCPU prints before and after the tick. The VIA text helpers
 * return strings for the VIA reports to assemble.
 */
#include "monitor/DriveReports.h"

#include <iostream>

#include "cpu/CPU.h"
#include "iec/Drive.h"
#include "iec/DriveMemoryBase.h"
#include "iec/ViaRegisterView.h"
#include "iec/IECBUS.h"
#include "monitor/Disassembler.h"
#include "monitor/DriveReportFields.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

namespace {

using namespace drive_report;

// The argument is true for a low line, not for a high one, matching the atnLow style of accessor.
const char* lowHigh(bool low) { return low ? "Low" : "High"; }
const char* yesNoLower(bool on) { return on ? "yes" : "no"; }

const char* modeName(DriveIECMode mode) {
    switch (mode) {
        case DriveIECMode::IDLE: return "IDLE";
        case DriveIECMode::AWAITING_COMMAND: return "AWAITING_COMMAND";
        case DriveIECMode::TALKING: return "TALKING";
        case DriveIECMode::LISTENING: return "LISTENING";
    }
    // Reached when the mode holds none of the listed values. With no default in the switch, a
    // compiler can warn about an enumerator that lacks a case.
    return "UNKNOWN";
}

// "PC=$...  A=$..  X=$..  Y=$..  SP=$..  P=$..  (NV-BDIZC=........)\n" from the packed registers.
std::string registerLine(uint64_t packed) {
    // The packed word holds PC in bits 0-15, then one byte each for A at 16, X at 24, Y at 32, SP
    // at 40 and P at 48. The cast drops everything above the wanted byte.
    const auto byteAt = [packed](int shift) { return uint8_t(packed >> shift); };
    const uint8_t p = byteAt(48);
    std::string flags;
    // Runs from bit 7 down so the digits line up with the letters NV-BDIZC; bit 5 has no flag and
    // stays a dash. P=$A5 gives 10-00101.
    for (int b = 7; b >= 0; --b) {
        if (b == 5) {
            flags += '-';
            continue;
        }
        flags += ((p >> b) & 1) ? '1' : '0';
    }
    return "PC=$" + hexWordText(uint16_t(packed)) + "  A=$" + hexByteText(byteAt(16)) + "  X=$" +
           hexByteText(byteAt(24)) + "  Y=$" + hexByteText(byteAt(32)) + "  SP=$" + hexByteText(byteAt(40)) + "  P=$" +
           hexByteText(p) + "  (NV-BDIZC=" + flags + ")\n";
}

}  // namespace

std::string driveStatusName(DriveStatus status) {
    switch (status) {
        case DriveStatus::READY: return "READY";
        case DriveStatus::READING: return "READING";
        case DriveStatus::WRITING: return "WRITING";
        case DriveStatus::SEEKING: return "SEEKING";
        // Any status without a case of its own reads as IDLE, so a new status needs a case to
        // become visible.
        default: return "IDLE";
    }
}

Drive* findReportedDrive(const MLMonitorBackend& backend, int32_t device) {
    if (backend.iecBus == nullptr) {
        std::cout << "No IEC bus attached.\n";
        return nullptr;
    }
    // Device numbers are bytes: a number outside them names no device (rather than its low bits).
    Peripheral* peripheral = device >= 0 && device <= 255 ? backend.iecBus->devices.find(uint8_t(device)) : nullptr;
    // A number outside 0-255 also arrives here as null, so 264 gets the same message as an unused
    // number.
    if (peripheral == nullptr) {
        std::cout << "No such device with ID:" << device << "\n";
        return nullptr;
    }
    // Both tests are needed for the promise to callers that a non-null result is a drive:
    // asDrive() may give null even when isDrive() says yes.
    if (!peripheral->isDrive() || peripheral->asDrive() == nullptr) {
        std::cout << "Device is not a Floppy Drive\n";
        return nullptr;
    }
    return peripheral->asDrive();
}

namespace {

// The drive's processor, or null after saying why there is none; `drive` receives the drive.
CPU* reportedCpu(const MLMonitorBackend& backend, int32_t device, Drive*& drive) {
    // Set before the processor is checked, so drive can be non-null while the result is null.
    // Callers test the returned processor, and a non-null one guarantees a drive.
    drive = findReportedDrive(backend, device);
    if (drive == nullptr) return nullptr;
    CPU* cpu = drive->cpu();
    if (cpu == nullptr) std::cout << "No CPU!\n";
    return cpu;
}

}  // namespace

DriveVIABase* findReportedVia(const MLMonitorBackend& backend, int32_t device, int which) {
    Drive* drive = findReportedDrive(backend, device);
    if (drive == nullptr) return nullptr;
    const std::string name = "VIA" + std::to_string(which);
    const DriveChips chips = drive->chips();
    // Any number other than 1 selects the second VIA, while the message prints the number as
    // given, so callers should pass only 1 or 2.
    DriveVIABase* via = which == 1 ? chips.via1 : chips.via2;
    if (via == nullptr) std::cout << "Drive does not have a " << name << " chip\n";
    return via;
}

std::string viaRegisterLines(const ViaRegisterView& view, const std::string& title, bool wide) {
    // Register numbers follow the order of the view's array, from 0 for ORB to 15 for ORA without
    // handshake. An empty pointer reads as zero.
    const auto r = [&view](int i) { return drive_report::at(view.registers[size_t(i)]); };
    const std::string sp = wide ? " " : "";
    std::string text = title + "\n";
    text += "  ORB: $" + hexByteText(r(0)) + "  ORA: $" + hexByteText(r(1)) + "\n";
    text += "  DDRB: $" + hexByteText(r(2)) + "  DDRA: $" + hexByteText(r(3)) + "\n";
    text += "  T1 Low Byte:  " + sp + "$" + hexByteText(r(4)) + "  T1 High Byte: " + sp + "$" + hexByteText(r(5)) + "\n";
    text += "  T1 Latch Low: " + sp + "$" + hexByteText(r(6)) + "  T1 Latch High:" + sp + "$" + hexByteText(r(7)) + "\n";
    text += "  T2 Low Byte:  " + sp + "$" + hexByteText(r(8)) + "  T2 High Byte: " + sp + "$" + hexByteText(r(9)) + "\n";
    // The 16-bit values are joined from the byte registers shown above, high byte first: registers
    // 5 and 4 for the T1 counter, 7 and 6 for its latch, 9 and 8 for T2.
    text += "  T1 Counter:   " + sp + "$" + hexWordTextFromBytes(r(5), r(4)) + "  T1 Latch: $" +
            hexWordTextFromBytes(r(7), r(6)) + "\n";
    text += "  T2 Counter:   " + sp + "$" + hexWordTextFromBytes(r(9), r(8)) + "\n";
    text += "  Serial Shift: " + sp + "$" + hexByteText(r(10)) + "\n";
    text += "  Aux Control:  " + sp + "$" + hexByteText(r(11)) + "\n";
    text += "  Periph Ctrl:  " + sp + "$" + hexByteText(r(12)) + "\n";
    text += "  IFR:          " + sp + "$" + hexByteText(r(13)) + "\n";
    text += "  IER:          " + sp + "$" + hexByteText(r(14)) + "\n";
    text += "  ORA(no HS):   " + sp + "$" + hexByteText(r(15)) + "\n";
    return text;
}

std::string viaMechanicsLines(uint32_t port) {
    // The lowest byte tells whether the VIA has mechanics at all; when it is zero the upper bytes
    // are not decoded.
    if ((port & 0xFF) == 0) return "\nMechanics: (no mechanics info for this VIA)\n";
    std::string text = "\nMechanics (decoded):\n";
    // Each value has its own byte: motor in bits 8-15, LED in 16-23, density in 24-31. A port of
    // 0x02000101 gives motor ON, LED OFF and density code 2.
    text += std::string("  Motor:   ") + (((port >> 8) & 0xFF) != 0 ? "ON" : "OFF") + "\n";
    text += std::string("  LED:     ") + (((port >> 16) & 0xFF) != 0 ? "ON" : "OFF") + "\n";
    text += "  Density: code=" + std::to_string((port >> 24) & 0xFF) + " (0-3)\n";
    return text;
}

void printDriveList(const MLMonitorBackend& backend) {
    if (backend.iecBus == nullptr) {
        std::cout << "No IEC bus attached.\n";
        return;
    }
    if (backend.iecBus->devices.empty()) {
        std::cout << "No IEC devices registered.\n";
        return;
    }
    std::string text = "IEC Devices:\n"
                       "  ID   Type      Details                          Status      Track   Sector\n"
                       "  --   -------   ---------------------------      -------     -----   ------\n";
    for (const auto& [number, peripheral] : backend.iecBus->devices) {
        // A bus entry may hold a null peripheral, and it gets no row in the table.
        if (peripheral == nullptr) continue;
        if (!peripheral->isDrive()) {
            text += "  " + std::to_string(number) + "    (non-drive IEC device)\n";
            continue;
        }
        const Drive* drive = peripheral->asDrive();
        // This goes to the error stream at once, so it appears ahead of the table, which is
        // printed only after the loop.
        if (drive == nullptr) {
            std::cerr << "Error: Not a drive\n";
            continue;
        }
        text += "  " + std::to_string(number) + "    " + peripheral->modelName();
        // The bracketed path is left out when no image is set, so such a row is shorter and its
        // later columns move left.
        if (!peripheral->imagePath().empty()) text += "       [" + peripheral->imagePath() + "]";
        text += "    " + driveStatusName(drive->status()) + "          " + std::to_string(drive->currentTrack()) +
                "        " + std::to_string(drive->currentSector()) + "\n";
    }
    std::cout << text;
}

void printDriveSummary(const MLMonitorBackend& backend, int32_t device) {
    Drive* drive = findReportedDrive(backend, device);
    if (drive == nullptr) return;
    std::string text = "Drive " + std::to_string(device) + " Summary:\n";
    text += "  Type:        " + drive->modelName() + "\n";
    text += "  Image:       " + drive->imagePath() + "\n";
    text += std::string("  Disk Loaded: ") + (drive->hasDisk() ? "Yes" : "No") + "\n\n";
    text += "  Track:       " + std::to_string(drive->currentTrack()) + "\n";
    text += "  Sector:      " + std::to_string(drive->currentSector()) + "\n";
    text += std::string("  Motor:       ") + (drive->isMotorOn() ? "On" : "Off") + "\n\n";
    text += std::string("  ATN Line:    ") + lowHigh(drive->atnLow()) + "\n";
    text += std::string("  CLK Line:    ") + lowHigh(drive->clkLow()) + "\n";
    text += std::string("  DATA Line:   ") + lowHigh(drive->dataLow()) + "\n\n";
    text += "  Status:      " + driveStatusName(drive->status()) + "\n";
    std::cout << text;
}

void printDriveBusState(const MLMonitorBackend& backend, int32_t device) {
    Drive* drive = findReportedDrive(backend, device);
    if (drive == nullptr) return;
    // One snapshot feeds the whole report, so the physical lines and the software decode belong to
    // the same moment.
    const DriveBusSnapshot s = drive->debugSnapshot();
    std::string text = "Drive #" + std::to_string(device) + " IEC monitor state:\n\n";
    text += "Drive IEC physical:\n";
    text += std::string("  Lines seen:        ATN=") + lh(s.atnLow) + "  CLK=" + lh(s.clkLow) + "  DATA=" + lh(s.dataLow) +
            "  SRQ=" + lh(s.srqLow) + "\n";
    // Tells what this drive itself drives, as opposed to the levels it sees above: a line can be
    // low because another device holds it.
    text += std::string("  Drive pulls low:   ATN=") + yesNoLower(s.atnOut) + "  CLK=" + yesNoLower(s.clkOut) +
            "  DATA=" + yesNoLower(s.dataOut) + "  SRQ=" + yesNoLower(s.srqOut) + "\n\n";
    text += "Legacy/software IEC decode:\n";
    // A negative secondary address means that none is set; it has to be tested before the cast,
    // which would turn -1 into $FF.
    text += std::string("  Mode: ") + modeName(s.mode) + "   listen=" + bit(s.listening) + " talk=" + bit(s.talking) +
            "   SA=" + (s.secondaryAddress >= 0 ? "$" + hexByteText(uint8_t(s.secondaryAddress)) : "(none)") + "\n";
    text += "  Shifter: shift=$" + hexByteText(s.shift) + " bits=" + std::to_string(s.bits) + "\n";
    text += std::string("  Handshake: waitingForAck=") + bit(s.waitingForAck) +
            " ackEdgeCountdown=" + std::to_string(s.ackEdgeCountdown) +
            " waitingForClkRelease=" + bit(s.waitingForClkRelease) + " prevClkLevel=" + bit(s.prevClkLevel) + "\n";
    text += std::string("            ackHold=") + bit(s.ackHold) + " byteAckHold=" + bit(s.byteAckHold) +
            " ackDelay=" + std::to_string(s.ackDelay) + " swallowFalling=" + bit(s.swallowFalling) + "\n";
    text += "  Talk queue: " + std::to_string(s.talkQueueLength) + "\n";
    std::cout << text;
}

void printDriveMemory(const MLMonitorBackend& backend, int32_t device, uint16_t start, uint16_t count) {
    // Zero stands for no count given and becomes 16 bytes, which is two rows.
    const uint32_t total = count == 0 ? 16 : count;
    Drive* drive = findReportedDrive(backend, device);
    if (drive == nullptr) return;
    DriveMemoryBase* memory = drive->chips().memory;
    if (memory == nullptr) {
        std::cout << "No memory device.\n";
        return;
    }
    std::string text = "Drive " + std::to_string(device) + " Memory Dump ($" + hexWordText(start) + " for " +
                       std::to_string(total) + " bytes):\n";
    // Sixteen bits wide on purpose of the address space: a dump that passes $FFFF goes on at
    // $0000.
    uint16_t address = start;
    // The header has no step because the inner loop advances shown, once for each byte read. Each
    // pass prints a row of up to eight bytes.
    for (uint32_t shown = 0; shown < total;) {
        text += "$" + hexWordText(address) + ": ";
        std::string chars;
        for (int position = 0; position < 8; ++position) {
            if (shown >= total) {
                // Three blanks stand for a missing byte, the width of two digits and a space, so
                // the character column stays aligned. A 10-byte dump pads six places in its second
                // row.
                text += "   ";
                continue;
            }
            const uint8_t value = memory->read(address++);
            ++shown;
            text += hexByteText(value) + " ";
            // Only printable ASCII, 32 to 126, is shown as itself; other bytes become a dot so
            // that control codes do not reach the terminal.
            chars += (value >= 32 && value <= 126) ? char(value) : '.';
        }
        text += " " + chars + "\n";
    }
    std::cout << text;
}

void printDriveCPU(const MLMonitorBackend& backend, int32_t device) {
    Drive* drive = nullptr;
    CPU* cpu = reportedCpu(backend, device, drive);
    if (cpu == nullptr) return;
    const uint64_t packed = cpu->packedRegisters();
    // The low 16 bits of the packed registers are the PC, so this fetches the byte at the current
    // instruction through the processor's own bus.
    const uint8_t opcode = cpu->readBus(uint16_t(packed));
    std::cout << "Drive " + std::to_string(device) + " CPU:\n" + registerLine(packed) + "OP=$" + hexByteText(opcode) + "\n";
}

void stepDriveCPU(const MLMonitorBackend& backend, int32_t device) {
    Drive* drive = nullptr;
    CPU* cpu = reportedCpu(backend, device, drive);
    if (cpu == nullptr) return;
    DriveMemoryBase* memory = drive->chips().memory;
    // Must come before the tick, which can move pc. Flushing puts the instruction on screen before
    // it runs. Without a memory device the step still takes place, just without this line.
    if (memory != nullptr) std::cout << Disassembler::disassembleInstruction(cpu->pc, *memory) << "\n" << std::flush;
    cpu->tick();
    const uint32_t cycles = cpu->takeElapsedCycles();
    // The memory device is advanced by the cycles the processor reports for this step, so the two
    // keep the same time. The count therefore has to be fetched after cpu->tick().
    if (memory != nullptr) memory->tick(int(cycles));
    std::cout << registerLine(cpu->packedRegisters());
}
