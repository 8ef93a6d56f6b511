/*
 * Prints the state of a drive's CIA chip to standard output as one block of text. The drive comes
 * from findReportedDrive, which has already printed the reason when it returns null; a drive
 * without the chip gets its own message here. Two views of the chip feed the text: registerView
 * supplies pointers that are read through at(), and debugView supplies the IEC decode and the
 * records of recent accesses.
 */
#include "monitor/DriveReports.h"

#include <iostream>

#include "iec/Drive.h"
#include "iec/DriveCIABase.h"
#include "monitor/DriveReportFields.h"
#include "monitor/MonitorArguments.h"

using namespace drive_report;

void printDriveCIA(const MLMonitorBackend& backend, int32_t device) {
    Drive* drive = findReportedDrive(backend, device);
    if (drive == nullptr) return;
    DriveCIABase* cia = drive->chips().cia;
    if (cia == nullptr) {
        std::cout << "Device has no CIA chip\n";
        return;
    }
    const CiaRegisterView v = cia->registerView();
    // Reads through at(), so a register pointer the chip left empty prints as zero instead of
    // being dereferenced.
    const auto r = [&v](int i) { return hexByteText(at(v.registers[size_t(i)])); };
    std::string text = "CIA Registers:\n";
    text += "  PORTA:  " + blanks(10) + "$" + hexByteText(at(v.pra)) + blanks(6) + "PORTB:  " + blanks(10) + "$" +
            hexByteText(at(v.prb)) + "\n";
    text += "  DDRA:   " + blanks(10) + "$" + hexByteText(at(v.ddra)) + blanks(4) + "  DDRB:   " + blanks(10) + "$" +
            hexByteText(at(v.ddrb)) + "\n";
    text += "  TimerA Low Byte:  $" + r(0) + blanks(6) + "TimerA High Byte: $" + r(1) + "\n";
    text += "  TimerB Low Byte:  $" + r(2) + blanks(6) + "TimerB High Byte: $" + r(3) + "\n";
    text += "  TimerA Counter:   $" + hexWordText(at(v.timerACounter)) + blanks(4) + "TimerA Latch:  " + blanks(3) + "$" +
            hexWordText(at(v.timerALatch)) + "\n";
    text += "  TimerB Counter:   $" + hexWordText(at(v.timerBCounter)) + blanks(4) + "TimerB Latch:  " + blanks(3) + "$" +
            hexWordText(at(v.timerBLatch)) + "\n";
    text += "  TOD 10ths:        $" + r(4) + blanks(6) + "TOD Seconds:      $" + r(5) + "\n";
    text += "  TOD Minutes:      $" + r(6) + blanks(6) + "TOD Hours:        $" + r(7) + "\n";
    text += "  Serial Data:      $" + r(8) + blanks(6) + "IER:              $" + r(9) + "\n";
    text += "  CRA:              $" + r(10) + blanks(6) + "CRB:              $" + r(11) + "\n";
    text += "  IFR:              $" + hexByteText(at(v.icrFlags)) + blanks(6) + "IER:              $" + r(9) + "\n";
    const CiaDebugView d = cia->debugView();
    // Only the decode block depends on present. The write, read and repeated-read lines further
    // down are printed from d either way.
    if (d.present) {
        text += std::string("\nCIA IEC Decode (") + d.chipName + "):\n";
        text += "  PR:              $" + hexByteText(d.pr) + blanks(6) + "DDR:             $" + hexByteText(d.ddr) + "\n";
        text += "  Raw pins:        PA=$" + hexByteText(d.rawPortA) + "  PB=$" + hexByteText(d.rawPortB) + "\n";
        // lh() returns a C string, and two C strings cannot be joined with +, so the expression
        // has to start from a std::string. True prints as L and false as H.
        text += std::string("  Cached inputs:   ATN=") + lh(d.atnIn) + "  CLK=" + lh(d.clkIn) + "  DATA=" + lh(d.dataIn) +
                "  SRQ=" + lh(d.srqIn) + "\n";
        text += std::string("  Output decode:   busDirOutput=") + bit(d.busDirOutput) +
                "  atnAckDataLow=" + bit(d.atnAckDataLow) + "  datOutLow=" + bit(d.datOutLow) +
                "  clkOutLow=" + bit(d.clkOutLow) + "\n";
        text += std::string("  Resolved pins:   ATN=") + lh(d.atnLow) + "  CLK=" + lh(d.clkLow) + "  DATA=" + lh(d.dataLow) +
                "\n";
        text += std::string("  Final outputs:   DATA_low=") + bit(d.dataLowOut) + "  CLK_low=" + bit(d.clkLowOut) + "\n";
    }
    text += "  Last IEC writes:\n";
    for (const CiaWriteRecord& w : d.lastWrites) {
        // A record not marked valid is skipped, so with no valid record the heading stands alone.
        if (!w.valid) continue;
        // The register number is printed in decimal while the other values are hexadecimal:
        // register 13 appears as reg=13, next to values marked with $.
        text += "    PC=$" + hexWordText(w.pc) + " return=$" + hexWordText(w.returnAddress) + " $" +
                hexWordText(w.address) + " reg=" + std::to_string(w.reg) + " value=$" + hexByteText(w.value) +
                " -> PR=$" + hexByteText(w.prAfter) + " DDR=$" + hexByteText(w.ddr) + "\n";
    }
    text += "  Last IEC reads:\n";
    for (const CiaReadRecord& rd : d.lastReads) {
        if (!rd.valid) continue;
        text += "    PC=$" + hexWordText(rd.pc) + " return=$" + hexWordText(rd.returnAddress) + " $" +
                hexWordText(rd.address) + " reg=" + std::to_string(rd.reg) + " value=$" + hexByteText(rd.value) + "\n";
    }
    text += "  Repeated read:   value=$" + hexByteText(d.repeatedValue) + " sameCount=" + std::to_string(d.sameCount) +
            "\n";
    // The text goes out in one piece, after both views have been read.
    std::cout << text;
}
