/*
 * Formats one CIA timer's register view as report text. ciaTimerLines() takes everything from the
 * view it is handed and touches no chip, so a report changes no timer state; the file-local
 * helpers turn bytes into hex digits and the control byte into words.
 */
#include "board/CIATimerText.h"

#include <cstdio>

namespace {

const char* yesNo(bool condition) { return condition ? "Yes" : "No"; }

std::string hexDigits(unsigned value, const char* format) {
    // Room for seven characters and the terminator; the widest use, "%04X" of a 16-bit value,
    // needs five bytes.
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Decodes bits 0 to 4 only: $09 gives Start:On, PBON:No, Pulse, One-shot, Load:No. The clock word
// comes from the caller, and must not be null.
std::string controlBits(uint8_t control, const char* clock) {
    std::string text = "  [Start:";
    text += (control & 0x01) ? "On" : "Off";
    text += std::string(" PBON:") + yesNo(control & 0x02);
    text += std::string(" OUTMODE:") + ((control & 0x04) ? "Toggle" : "Pulse");
    text += std::string(" Mode:") + ((control & 0x08) ? "One-shot" : "Continuous");
    text += std::string(" Load:") + yesNo(control & 0x10);
    text += std::string(" Clock:") + clock + "]";
    return text;
}

}  // namespace

std::string ciaTimerLines(const CiaTimerView& t) {
    const std::string name = t.name;
    std::string out;
    // A latch of $4025 prints as low $25 and high $40.
    out += name + " Latch Low          = $" + hexDigits(t.latch & 0xFFu, "%02X") + "\n";
    out += name + " Latch High         = $" + hexDigits(t.latch >> 8, "%02X") + "\n";
    if (t.highReadsSnapshot) {
        out += name + " Latched            = " + yesNo(t.snapshotValid) + "  Snapshot = $" +
               hexDigits(t.snapshot, "%04X") + " (High will return snapshot: " + yesNo(t.snapshotValid) + ")\n";
    } else {
        out += name + " Low Byte Read      = " + yesNo(t.snapshotValid) + "  Snapshot = $" +
               hexDigits(t.snapshot, "%04X") + " (High reads the live counter)\n";
    }
    out += name + " Current            = $" + hexDigits(t.counter, "%04X") + "\n";
    out += name + " Control Register   = $" + hexDigits(t.control, "%02X") + controlBits(t.control, t.clock) + "\n";
    return out;
}
