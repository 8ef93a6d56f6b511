/*
 * Builds two texts from the chip's public fields and changes nothing in the chip. describe appends
 * the sections whose name was asked for, while describeIEC first copies the port, line levels and
 * decoder roles into a snapshot and words that. The interrupt flags are read as plain fields
 * rather than through CIAInterruptRegister::take, so printing them does not clear them. The bus
 * and the RS-232 device may both be absent, and the texts cover that case.
 */
#include <cstdio>
#include <string>

#include "board/CIA2.h"
#include "board/CIAHexText.h"
#include "board/RS232Device.h"
#include "iec/IECBUS.h"

// CIA2's register report for the monitor and its serial-bus summary. The report prints numbers in upper-case
// hexadecimal without leading zeros; only the time of day below the hour is two digits.

namespace {

const char* yesNo(bool condition) { return condition ? "Yes" : "No"; }

std::string hex(unsigned value) {
    char text[9];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// Keeps the low byte only and pads it: 5 becomes 05 here, but 5 through hex.
std::string hex2(unsigned value) { return ciaHexByte(value); }

// The time array runs from tenths at index 0 to hours at index 3, so it is printed back to front.
// Bytes 05, 30, 07, 91 in array order give 91:07:30.05: a set bit 7 in the hour stays visible.
template <typename Time>
std::string clockText(const Time& t) {
    return hex(t[3]) + ":" + hex2(t[2]) + ":" + hex2(t[1]) + "." + hex2(t[0]);
}

// The level is the port register's bit even when the line is an input, so it does not tell what a
// device drives onto the pin.
std::string lineDirection(const char* label, uint8_t direction, uint8_t latch, uint8_t bit) {
    return std::string(label) + ((direction & bit) ? "output" : "input") + " level=" + ((latch & bit) ? "H" : "L") +
           "\n";
}

void appendTimer(std::string& out, const char* name, uint16_t latch, uint16_t counter, uint8_t control) {
    const std::string n = name;
    // The latch is split into its two bytes and the counter is printed whole: $4025 shows as 25
    // and 40 in the latch lines but as 4025 in the current value.
    out += n + " Latch Low = $" + hex(latch & 0xFF) + "\n";
    out += n + " Latch High = $" + hex(latch >> 8) + "\n";
    out += n + " Current = $" + hex(counter) + "\n";
    out += n + " Control Register = $" + hex(control) + " Active: " + yesNo(control & 0x01) +
           " Mode: " + ((control & 0x08) ? "One shot" : "Continuous") + "\n";
}


// Port A's serial-bus side and the decoder's roles, as the summary shows them. Output and input
// levels are 1 for a released (high) line.
struct CIA2IecSnapshot {
    uint8_t pra = 0;
    uint8_t ddra = 0;
    uint8_t atnOut = 1;
    uint8_t clkOut = 1;
    uint8_t dataOut = 1;
    uint8_t clkIn = 1;
    uint8_t dataIn = 1;
    uint8_t srqIn = 1;
    uint8_t legacyDecodeEnabled = 0;
    uint8_t legacyListener = 0;
    uint8_t legacyTalker = 0;
    uint8_t legacySecondary = 0xFF;
};

CIA2IecSnapshot captureIecLines(const CIA2& chip) {
    const IECBUS* bus = chip.iecBus;
    const uint8_t pulled = static_cast<uint8_t>(chip.ddra & chip.pra);
    CIA2IecSnapshot snapshot;
    snapshot.pra = chip.pra;
    snapshot.ddra = chip.ddra;
    snapshot.atnOut = (pulled & 0x08) ? 0 : 1;
    snapshot.clkOut = (pulled & 0x10) ? 0 : 1;
    snapshot.dataOut = (pulled & 0x20) ? 0 : 1;
    // The test groups as (no bus or level high) ? 1 : 0, so a chip without a bus shows released
    // inputs and the null pointer is not followed.
    snapshot.clkIn = bus == nullptr || bus->clkLevel ? 1 : 0;
    snapshot.dataIn = bus == nullptr || bus->dataLevel ? 1 : 0;
    snapshot.srqIn = bus == nullptr || bus->srqLevel ? 1 : 0;
    snapshot.legacyDecodeEnabled = chip.decoder.enabled ? 1 : 0;
    snapshot.legacyListener = chip.decoder.listener ? 1 : 0;
    snapshot.legacyTalker = chip.decoder.talker ? 1 : 0;
    snapshot.legacySecondary = chip.decoder.secondary;
    return snapshot;
}

}  // namespace

// Sections come in a fixed order, and an unknown name gives an empty string.
std::string CIA2::describe(const std::string& section) const {
    static const char* const kFlagNames[] = {" TA", " TB", " TOD", " SR", " FLAG"};
    const bool all = section == "all";
    std::string out;
    if (all || section == "port") {
        out += "\nPort Registers \n\n";
        out += "PORT A = $" + hex(pra) + "\n";
        out += "PORT A Data Direction Register = $" + hex(ddra) + "\n";
        out += "PORT B = $" + hex(prb) + "\n";
        out += "PORT B Data Direction Register = $" + hex(ddrb) + "\n";
    }
    if (all || section == "timer") {
        out += "\nTimer Registers \n\n";
        appendTimer(out, "Timer A", timerALatch, timerA, cra);
        appendTimer(out, "Timer B", timerBLatch, timerB, crb);
    }
    if (all || section == "tod") {
        out += "\nTOD Registers\n\n";
        out += "Current TOD = " + clockText(tod.time) + "\n";
        out += "TOD Alarm   = " + clockText(tod.alarm) + "\n";
        out += "TOD Latch   = " + clockText(tod.latch) + "\n";
        out += std::string("TOD Alarm Set Mode = ") + yesNo(tod.alarmWrite) + "\n";
    }
    if (all || section == "icr") {
        out += "\nInterrupt Registers\n\n";
        out += "Interrupt Status (IFR) = $" + hex(icr.flags) + "  [";
        // The bit number indexes kFlagNames, so its entries must stay in flag order; flags $11
        // print as [ TA FLAG ].
        for (int bit = 0; bit < 5; ++bit) {
            if (icr.flags & (1u << bit)) out += kFlagNames[bit];
        }
        out += " ]\n";
        out += "Interrupt Enable (IER) = $" + hex(icr.mask) + "\n";
        // Taken from the stored output level, not worked out here from flags and mask.
        out += std::string("NMI Asserted = ") + yesNo(nmiOutput) + "\n";
    }
    if (all || section == "serial") {
        out += "\nSerial Register\n\n";
        out += "Serial Data Register = $" + hex(sdr) + "\n";
        out += "\nCIA2 RS232 mapping:\n";
        out += lineDirection("  PA2 TXD: ", ddra, pra, 0x04);
        out += lineDirection("  PB1 RTS: ", ddrb, prb, 0x02);
        out += lineDirection("  PB2 DTR: ", ddrb, prb, 0x04);
        out += rs232 != nullptr ? "\n" + rs232->describe() : std::string("\nRS232 Device: none attached\n");
    }
    if (all || section == "vic") {
        out += "\nVIC-II Bank Control\n\n";
        // This is the bank's base address, not its number, and matches vicBankBase: the final mask
        // leaves only port bits 0 and 1, moved to bits 14 and 15. With DDRA $3F and PRA $06, bit 0
        // alone of the two is driven low, giving $4000.
        out += "Current VIC Bank = $" + hex(((ddra & ~pra) << 14) & 0xFFFF) + "\n";
    }
    if (all || section == "iec") {
        out += "\nLegacy/software IEC state\n\n";
        out += "Device Number = " + hex(decoder.device) + "\n";
        out += std::string("Legacy C64 talker flag   = ") + yesNo(decoder.talker) + "\n";
        out += std::string("Legacy C64 listener flag = ") + yesNo(decoder.listener) + "\n";
        out += std::string("ATN Line  = ") + (decoder.atnAsserted ? "Asserted (low)" : "Released (high)") + "\n\n";
    }
    return out;
}

std::string CIA2::describeIEC() const {
    const CIA2IecSnapshot s = captureIecLines(*this);
    // The snapshot holds 1 for a released line, so its bytes convert straight to these flags.
    const auto output = [](bool released) { return released ? "released" : "pull-low"; };
    const auto input = [](bool released) { return released ? "H" : "L"; };
    const auto yes = [](bool on) { return on ? "yes" : "no"; };
    std::string out = "C64 CIA2 IEC:\n";
    out += "  PRA=$" + hex2(s.pra) + "  DDRA=$" + hex2(s.ddra) + "\n";
    out += std::string("  Outputs: ATN=") + output(s.atnOut) + "  CLK=" + output(s.clkOut) +
           "  DATA=" + output(s.dataOut) + "\n";
    out +=
        std::string("  Inputs: CLK=") + input(s.clkIn) + "  DATA=" + input(s.dataIn) + "  SRQ=" + input(s.srqIn) + "\n";
    out += std::string("  Legacy/software decode: enabled=") + yes(s.legacyDecodeEnabled) +
           " listening=" + yes(s.legacyListener) + " talking=" + yes(s.legacyTalker) + " sa=$" +
           hex2(s.legacySecondary) + "\n";
    return out;
}
