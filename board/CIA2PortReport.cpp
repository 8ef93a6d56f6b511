/*
 * Builds the monitor's texts about the second CIA. The general register text comes first, and each
 * matching topic then appends to the same string, with "all" selecting every topic. The sections
 * written here use the chip's fields and const accessors instead of readPortA, so they do not
 * start the drive catch-up that a port read does.
 */
#include "board/CIA2PortReport.h"

#include "board/CIA2.h"
#include "board/CIARegisterReport.h"
#include "board/RS232Device.h"
#include "iec/IECBUS.h"

namespace {

std::string hexByte(uint8_t value) { return CIARegisterReport::hexByte(value); }
std::string hexWord(uint16_t value) { return CIARegisterReport::hexWord(value); }

// Callers pass masked bits such as pra & 0x04; the conversion to bool turns any nonzero value into
// H, so no shift is needed.
const char* levelLetter(bool high) { return high ? "H" : "L"; }
const char* yesNo(bool condition) { return condition ? "Yes" : "No"; }
const char* yesNoLower(bool condition) { return condition ? "yes" : "no"; }
// Takes a data direction bit, where 1 means output.
const char* direction(bool output) { return output ? "output" : "input"; }

}  // namespace

IECLineSnapshot CIA2PortReport::captureIECLines() const {
    IECLineSnapshot snapshot;
    snapshot.pra = chip.pra;
    snapshot.ddra = chip.ddra;
    // The drivers invert, so a latch bit of 0 on an output pin gives a released line: PRA 0x10
    // with DDRA 0x38 shows ATN and DATA released and CLK pulled low.
    snapshot.atnOutReleased = chip.atnOutReleased();
    snapshot.clkOutReleased = chip.clkOutReleased();
    snapshot.dataOutReleased = chip.dataOutReleased();
    // The three inputs come out true when no bus is attached.
    snapshot.clkIn = chip.busClkReleased();
    snapshot.dataIn = chip.busDataReleased();
    snapshot.srqIn = chip.busSrqReleased();
    snapshot.legacyEnabled = chip.decoder.enabled;
    snapshot.legacyListening = chip.decoder.listening;
    snapshot.legacyTalking = chip.decoder.talking;
    snapshot.legacySecondary = chip.decoder.secondary;
    return snapshot;
}

std::string CIA2PortReport::describeIEC() const {
    const IECLineSnapshot s = captureIECLines();
    auto released = [](bool high) { return high ? "released" : "pull-low"; };
    std::string out = "C64 CIA2 IEC:\n";
    out += "  PRA=$" + hexByte(s.pra) + "  DDRA=$" + hexByte(s.ddra) + "\n";
    // Outputs are what this chip asks for and Inputs are the resolved lines. CLK can be released
    // here and still show L below while another device holds it low.
    out += std::string("  Outputs: ATN=") + released(s.atnOutReleased) + "  CLK=" + released(s.clkOutReleased) +
           "  DATA=" + released(s.dataOutReleased) + "\n";
    out += std::string("  Inputs: CLK=") + levelLetter(s.clkIn) + "  DATA=" + levelLetter(s.dataIn) +
           "  SRQ=" + levelLetter(s.srqIn) + "\n";
    out += std::string("  Legacy/software decode: enabled=") + yesNoLower(s.legacyEnabled) +
           " listening=" + yesNoLower(s.legacyListening) + " talking=" + yesNoLower(s.legacyTalking) +
           " sa=$" + hexByte(s.legacySecondary) + "\n";
    return out;
}

std::string CIA2PortReport::describe(const std::string& section) const {
    // The section name goes to the register report first; a name that matches none of the tests
    // below returns that text alone.
    std::string out = CIARegisterReport(chip).describe(section);
    const bool all = section == "all";
    if (all || section == "rs232" || section == "serial") describeRS232(out);
    if (all || section == "vic") describeVicBank(out);
    if (all || section == "iec") describeIECState(out);
    // "irq" leads here too, because this chip's interrupt output goes to the NMI input.
    if (all || section == "irq" || section == "nmi") describeNmi(out);
    return out;
}

void CIA2PortReport::describeRS232(std::string& out) const {
    out += "\nCIA2 RS232 mapping\n\n";
    // Shows the latch, not the pin: while the direction is input, updateRS232Outputs does not pass
    // this bit to the device.
    out += std::string("  PA2 TXD: ") + direction(chip.ddra & 0x04) + " latch=" + levelLetter(chip.pra & 0x04) + "\n";
    out += std::string("  PB1 RTS: ") + direction(chip.ddrb & 0x02) + " latch=" + levelLetter(chip.prb & 0x02) + "\n";
    out += std::string("  PB2 DTR: ") + direction(chip.ddrb & 0x04) + " latch=" + levelLetter(chip.prb & 0x04) + "\n";
    if (chip.rs232Device != nullptr) {
        out += "\n" + chip.rs232Device->describe();
    } else {
        out += "\nRS232 Device: none attached\n";
    }
}

void CIA2PortReport::describeVicBank(std::string& out) const {
    out += "\nVIC-II Bank Control\n\n";
    // The bank follows the inverted latches, and an input pin counts as 1. With both pins as
    // outputs, PA1 = 0 and PA0 = 1 give 2 << 14, which is $8000.
    out += "Current VIC Bank = $" + hexWord(chip.vicBankBase()) + "\n";
    out += std::string("PA0 Bank Bit 0 latch = ") + ((chip.pra & 0x01) ? "1" : "0") + "  direction=" +
           direction(chip.ddra & 0x01) + "\n";
    out += std::string("PA1 Bank Bit 1 latch = ") + ((chip.pra & 0x02) ? "1" : "0") + "  direction=" +
           direction(chip.ddra & 0x02) + "\n";
}

void CIA2PortReport::describeIECState(std::string& out) const {
    auto line = [](bool high) { return high ? "High/released" : "Low/asserted"; };
    out += "\nLegacy/software IEC state\n\n";
    out += "Device Number = " + std::to_string(chip.decoder.device) + "\n";
    out += std::string("Legacy C64 talker flag   = ") + yesNo(chip.decoder.talking) + "\n";
    out += std::string("Legacy C64 listener flag = ") + yesNo(chip.decoder.listening) + "\n";
    // ATN comes from the decoder's record, while the input lines further down come from the bus
    // itself.
    out += std::string("ATN Line = ") + (chip.decoder.atnAsserted ? "Asserted (low)" : "Released (high)") + "\n";
    out += "\nCIA2 IEC output mapping\n";
    // These are raw latch bits, so H on an output pin means the bus line is pulled low.
    out += std::string("  PA3 ATN out  latch=") + levelLetter(chip.pra & 0x08) + " direction=" + direction(chip.ddra & 0x08) + "\n";
    out += std::string("  PA4 CLK out  latch=") + levelLetter(chip.pra & 0x10) + " direction=" + direction(chip.ddra & 0x10) + "\n";
    out += std::string("  PA5 DATA out latch=") + levelLetter(chip.pra & 0x20) + " direction=" + direction(chip.ddra & 0x20) + "\n";
    // A missing bus is named here, whereas describeIEC shows its lines as released.
    if (chip.iecBus != nullptr) {
        out += "\nCIA2 IEC input lines\n";
        out += std::string("  PA6 CLK in  = ") + line(chip.iecBus->clkLevel) + "\n";
        out += std::string("  PA7 DATA in = ") + line(chip.iecBus->dataLevel) + "\n";
        out += std::string("  SRQ         = ") + line(chip.iecBus->srqLevel) + "\n";
    } else {
        out += "\nIEC Bus: none attached\n";
    }
}

void CIA2PortReport::describeNmi(std::string& out) const {
    out += "\nCIA2 NMI Output\n\n";
    // This is the chip's own request as last given to setInterruptOutput, not the state of the
    // processor's input.
    out += std::string("NMI asserted = ") + yesNo(chip.nmiOutput) + "\n";
}
