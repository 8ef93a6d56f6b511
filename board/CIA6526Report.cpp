/*
 * Turns the chip's state into text in two ways: single trace lines sent to the trace manager as
 * things happen, and a register report in sections built on request. The trace methods test
 * whether tracing is on before they build a string, and traceLine depends on that test. For the
 * report, describe settles the chip once and then lets each chosen section append to the same
 * string; the section helpers read the fields as they stand and do not settle.
 */
#include "board/CIA6526.h"

#include <cstdio>

#include "board/CIATimerText.h"
#include "diagnostics/TraceManager.h"

// Trace lines and the monitor's register report.
// Part of the one CIA6526 class split by concern (see CIA6526.cpp).

namespace {

// Hours H:MM:SS.T as the registers hold them, the form of the time-of-day trace lines.
std::string timeText(const TodTime& t) {
    char text[40];
    // The registers hold BCD, so printing them as hex gives the decimal time. Hours carry PM in
    // bit 7, which is masked off and shown as a suffix: hours $91, minutes $05, seconds $30,
    // tenths 2 become "11:05:30.2 PM".
    std::snprintf(text, sizeof text, "%X:%02X:%02X.%X%s", t.hours & 0x1F, t.minutes, t.seconds, t.tenths,
                  (t.hours & 0x80) ? " PM" : "");
    return text;
}

const char* yesNo(bool condition) { return condition ? "Yes" : "No"; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Trace lines

bool CIA6526::ciaTraceOn(uint64_t detailBit) const {
    // The null test must come first; a chip without a trace manager simply counts as not traced.
    return traceManager != nullptr && traceManager->isCiaEnabled(chipIndex(), detailBit);
}

// Uses traceManager without a null test, so call it only after ciaTraceOn has said yes. The body
// has to start with the rest of the bracketed tag: ":IRQ] ..." follows "[" and the chip's name.
void CIA6526::traceLine(const std::string& body) {
    std::string line = "[";
    line += chipName();
    line += body;
    traceManager->traceStamped(line, logTimestamp());
}

void CIA6526::traceTimerUnderflow(char timer, uint16_t value) {
    if (traceManager != nullptr && traceManager->enabled) {
        traceManager->traceCiaTimer(chipIndex(), timer, value, true, logTimestamp());
    }
}

// Beside the raw value, the lines print what the units hold at the moment of the call, so the
// write must already be stored for them to show its result. Registers 0 to 3 and C produce no
// line.
void CIA6526::traceRegisterWrite(unsigned reg, uint8_t value) {
    if (traceManager == nullptr || !traceManager->enabled) return;
    static const char* const kLatchNames[] = {"TA latch low", "TA latch high", "TB latch low", "TB latch high"};
    static const char* const kTodNames[] = {"1/10", "seconds", "minutes", "hours"};
    switch (reg) {
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7:
        if (ciaTraceOn(traceBit(TraceDetail::CiaTimer))) {
            // Registers 4 and 5 are timer A's latch bytes, 6 and 7 timer B's. Register 6 thus
            // takes timerB.latch and, as index 6 - 4 = 2, the name "TB latch low". The whole latch
            // is shown, not just the byte written.
            const uint16_t latch = reg < 6 ? timerA.latch : timerB.latch;
            traceLine(std::string(":TIMER] ") + kLatchNames[reg - 4] + " write=$" + hexByte(value) +
                      " latch=$" + hexWord(latch));
        }
        break;
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB:
        if (ciaTraceOn(traceBit(TraceDetail::CiaIrq))) {
            // The same flag that sends the write to alarm or clock picks the label and the time
            // printed, so the two cannot disagree.
            const char* target = timeOfDay.alarmWriteSelect ? "alarm" : "clock";
            traceLine(std::string(":TOD] ") + target + " " + kTodNames[reg - 8] + " write raw=$" + hexByte(value) +
                      " " + target + "=" + timeText(timeOfDay.alarmWriteSelect ? timeOfDay.alarm : timeOfDay.time));
        }
        break;
    case 0xD:
        // Bit 7 marks a write that switches mask bits on. $81 is traced, while $01, which switches
        // one off, leaves no line.
        if ((value & 0x80) && ciaTraceOn(traceBit(TraceDetail::CiaIrq))) {
            traceLine(":IRQ] IER write value=$" + hexByte(value) + " newIER=$" + hexByte(interrupts.mask));
        }
        break;
    case 0xE:
        if (ciaTraceOn(traceBit(TraceDetail::CiaTimer))) {
            traceLine(":TIMER] CRA write=$" + hexByte(value) + " latched=$" + hexByte(timerA.control) + " timerA=$" +
                      hexWord(timerA.counter));
        }
        break;
    case 0xF:
        if (ciaTraceOn(traceBit(TraceDetail::CiaTimer))) {
            traceLine(":TIMER] CRB write=$" + hexByte(value) + " latched=$" + hexByte(timerB.control) + " timerB=$" +
                      hexWord(timerB.counter));
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Register report

std::string CIA6526::hexByte(uint8_t value) {
    // Two digits and the terminator need three characters, and a uint8_t cannot print more than
    // two digits.
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

std::string CIA6526::hexWord(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// A section name that matches nothing here gives an empty string, not an error. "all" takes every
// section in the order below.
std::string CIA6526::describe(const std::string& section) const {
    settleForReading();
    std::string out;
    const bool all = section == "all";
    if (all || section == "port") describePorts(out);
    if (all || section == "timer") describeTimers(out);
    if (all || section == "tod") describeTod(out);
    if (all || section == "icr") describeIcr(out);
    if (all || section == "serial") describeSerial(out);
    if (all || section == "mode") describeMode(out);
    return out;
}

void CIA6526::describePorts(std::string& out) const {
    out += "\nPort Registers\n\n";
    out += "PORT A (latch)             = $" + hexByte(pra) + "\n";
    out += "PORT A DDR                 = $" + hexByte(ddra) + "\n";
    out += "PORT A (effective)         = $" + hexByte(static_cast<uint8_t>(pra | ~ddra)) + "\n";
    out += "PORT B (latch)             = $" + hexByte(prb) + "\n";
    out += "PORT B DDR                 = $" + hexByte(ddrb) + "\n";
    // Built from latch and direction alone. Timer outputs that replace PB6 and PB7 are not merged
    // in here; portBOutputs does that.
    out += "PORT B (effective)         = $" + hexByte(static_cast<uint8_t>(prb | ~ddrb)) + "\n";
}

void CIA6526::describeTimers(std::string& out) const {
    // Indexed by CRB bits 5 and 6: a control value of $41 shifted right by five is 2, "TimerA",
    // and $61 gives 3, "TimerA+CNT". The mask with 3 drops bit 7, the alarm select, and keeps the
    // index inside the table.
    static const char* const kTimerBClock[] = {"PHI2", "CNT", "TimerA", "TimerA+CNT"};
    const CiaTimerView timers[] = {
        {"Timer A", timerA.latch, timerA.snapshotValid, timerA.snapshot, timerA.counter, timerA.control,
         (timerA.control & 0x20) ? "CNT" : "PHI2", false},
        {"Timer B", timerB.latch, timerB.snapshotValid, timerB.snapshot, timerB.counter, timerB.control,
         kTimerBClock[(timerB.control >> 5) & 3], false},
    };
    out += "\nTimer Registers\n\n";
    for (const CiaTimerView& t : timers) out += ciaTimerLines(t);
}

void CIA6526::describeTod(std::string& out) const {
    // Prints the raw register bytes, unlike timeText: the PM bit stays in the hours, so 11 PM
    // reads 91, and tenths take two digits.
    auto timeHex = [](const TodTime& t) {
        return hexByte(t.hours) + ":" + hexByte(t.minutes) + ":" + hexByte(t.seconds) + "." + hexByte(t.tenths);
    };
    out += "\nTOD Registers\n\n";
    out += "Current TOD                = " + timeHex(timeOfDay.time) + "\n";
    out += "TOD Alarm                  = " + timeHex(timeOfDay.alarm) + "\n";
    out += "TOD Latch                  = " + timeHex(timeOfDay.latch) + "\n";
    out += std::string("TOD Alarm Set Mode         = ") + yesNo(timeOfDay.alarmWriteSelect) + "\n";
}

void CIA6526::describeIcr(std::string& out) const {
    static const char* const kFlagNames[] = {" TA", " TB", " TOD", " SR", " FLAG"};
    out += "\nInterrupt Registers\n\n";
    out += "Interrupt Status (IFR)     = $" + hexByte(interrupts.flags) + "  [";
    // Only the five source flags have names; flags of $05 list " TA TOD". Bit 7, the latch, is
    // left to the pending entry that follows.
    for (int bit = 0; bit < 5; ++bit) {
        if (interrupts.flags & (1u << bit)) out += kFlagNames[bit];
    }
    out += std::string(" ]  Master Pending: ") + yesNo(interruptPending()) + "\n";
    out += "Interrupt Enable (IER)     = $" + hexByte(interrupts.mask) + "\n";
}

void CIA6526::describeSerial(std::string& out) const {
    out += "\nSerial Register\n\n";
    out += "Serial Data Register       = $" + hexByte(serial.sdr) + "\n";
}

void CIA6526::describeMode(std::string& out) const {
    static const char* const kTimerBSource[] = {"PHI2", "CNT", "Timer A", "Timer A + CNT"};
    out += "\nControl / Clock Sources\n\n";
    out += std::string("Timer A Clock Source       = ") + ((timerA.control & 0x20) ? "CNT" : "PHI2") + "\n";
    out += std::string("Timer B Clock Source       = ") + kTimerBSource[(timerB.control >> 5) & 3] + "\n";
    out += std::string("CNT Line Level             = ") + (serial.cntLevel ? "High" : "Low") + "\n";
}
