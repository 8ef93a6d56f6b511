/*
 * Builds a text dump of the chip's state by appending one block per section to a string, each
 * block behind its own test, so "all" passes every test and gets them in source order. The values
 * come straight from the chip's fields and, for the cassette sense and motor bits, from the
 * memory's processor port, not through register reads. The method is const and changes nothing in
 * the chip, so a report can be taken at any moment of a run.
 */
#include <string>

#include "board/CIA1.h"
#include "board/CIAHexText.h"
#include "board/CIATimerText.h"
#include "board/Memory.h"

// CIA1's register report for the monitor, one section or all of them, in the labels of the common CIA report with
// fixed-width hexadecimal.

namespace {

// "φ2", the machine cycle as a timer's clock, in UTF-8.
constexpr const char* kPhi2 = "\xCF\x86" "2";

const char* yesNo(bool condition) { return condition ? "Yes" : "No"; }

// Stored binary fields shown as two hexadecimal digits each: 12:30:05.3 reads 0C:1E:05.03.
template <typename Time>
std::string hexTime(const Time& t) {
    // The fields are stored from tenths at index 0 up to hours at index 3, hence the descending
    // order.
    return ciaHexByte(t[3]) + ":" + ciaHexByte(t[2]) + ":" + ciaHexByte(t[1]) + "." + ciaHexByte(t[0]);
}

}  // namespace

std::string CIA1::describe(const std::string& section) const {
    static const char* const kTimerBClock[] = {kPhi2, "CNT", "TimerA", "TimerA+CNT"};
    static const char* const kCntModes[] = {"Processor polling", "CNT-driven", "Timer A-driven", "Timer A + CNT"};
    static const char* const kFlagNames[] = {" TA", " TB", " TOD", " SR", " FLAG"};
    const bool all = section == "all";
    std::string out;
    if (all || section == "port") {
        // Without a memory the sense line reads released and the motor bit 1 (off).
        const bool sense = memory != nullptr && memory->port.cassetteSense;
        const uint8_t portLatch = memory != nullptr ? memory->port.latch : 0x20;
        out += "\nPort Registers \n\n";
        out += "PORT A (latch)             = $" + ciaHexByte(pra) + "\n";
        out += "PORT A DDR                 = $" + ciaHexByte(ddra) + "\n";
        // Pins set as inputs show as 1 whatever the latch holds: latch $05 with DDR $0F gives $F5.
        // Keys and joysticks are not mixed in. The line stays open here, and both branches below
        // must end it.
        out += "PORT A (effective)         = $" + ciaHexByte(pra | uint8_t(~ddra));
        // With PA4 as an input the sense line is shown, active low: an asserted sense prints 0. As
        // an output, PA4 shows its latch bit.
        if ((ddra & 0x10) == 0) {
            out += std::string("   [PA4 SENSE:") + (sense ? "0" : "1") + "]\n";
        } else {
            out += std::string("   [PA4 output bit:") + ((pra & 0x10) ? "1" : "0") + "]\n";
        }
        out += "PORT B (latch)             = $" + ciaHexByte(prb) + "\n";
        out += "PORT B DDR                 = $" + ciaHexByte(ddrb) + "\n";
        out += "PORT B (effective)         = $" + ciaHexByte(prb | uint8_t(~ddrb)) + "\n";
        // The motor bit is active low, so a set bit 5 means OFF.
        const bool motorBit = (portLatch & 0x20) != 0;
        out += std::string("6510 $0001 motor           = ") + (motorBit ? "OFF" : "ON") +
               "  (bit5 effective = " + (motorBit ? "1" : "0") + ")\n";
        out += std::string("Cassette READ line         = ") + (tape.readLevel ? "High" : "Low") + "\n";
    }
    if (all || section == "timer") {
        out += "\nTimer Registers \n\n";
        out += ciaTimerLines({"Timer A", timerALatch, timerASnapshotValid, timerASnapshot, timerA, cra,
                              (cra & 0x20) ? "CNT" : kPhi2, true});
        // Bits 5 and 6 of CRB pick the clock label: $41 gives index 2, "TimerA". The mask keeps
        // the index within the four entries.
        out += ciaTimerLines({"Timer B", timerBLatch, timerBSnapshotValid, timerBSnapshot, timerB, crb,
                              kTimerBClock[(crb >> 5) & 3], true});
    }
    if (all || section == "tod") {
        out += "\nTOD Registers\n\n";
        out += "Current TOD                = " + hexTime(tod.time) + "\n";
        out += "TOD Alarm                  = " + hexTime(tod.alarm) + "\n";
        out += "TOD Latch                  = " + hexTime(tod.latch) + "\n";
        out += std::string("TOD Alarm Set Mode         = ") + yesNo(tod.alarmWrite) + "\n";
    }
    if (all || section == "icr") {
        out += "\nInterrupt Registers\n\n";
        out += "Interrupt Status (IFR)     = $" + ciaHexByte(icr.flags) + "  [";
        // Stops at bit 4, as bit 7 only sums up the others: flags $82 print "$82" and name TB
        // alone.
        for (int bit = 0; bit < 5; ++bit) {
            if (icr.flags & (1u << bit)) out += kFlagNames[bit];
        }
        out += std::string(" ]  Master Pending: ") + yesNo(icr.active()) + "\n";
        out += "Interrupt Enable (IER)     = $" + ciaHexByte(icr.mask) + "\n";
    }
    if (all || section == "serial") {
        out += "\nSerial Register\n\n";
        out += "Serial Data Register       = $" + ciaHexByte(sdr) + "\n";
    }
    if (all || section == "mode") {
        out += "\nControl Lines\n\n";
        out += "CNT Input Mode             = ";
        // The bound protects the four-entry table; a larger value leaves the label blank.
        if (timerACountsCnt < 4) out += kCntModes[timerACountsCnt];
        out += std::string("\nPrevious FLAG state        = ") + (tape.flagLastLevel ? "High" : "Low") + "\n";
    }
    return out;
}
