/*
 * Builds a CIA's trace lines from the chip's state at the moment of the call. Register writes and
 * CNT edges are put into words here and sent through line(), while underflows and interrupt state
 * go to the trace manager as plain values. Nothing is kept between calls and the chip is only
 * read, so the moment a caller picks decides which values a line shows.
 */
#include "board/CIATraceLines.h"

#include <cstdio>

#include "board/CIA6526.h"
#include "board/CIARegisterReport.h"
#include "diagnostics/TraceManager.h"

namespace {

// Hours H:MM:SS.T as the registers hold them, the form of the time-of-day trace lines.
std::string timeText(const TodTime& t) {
    // The fields are printed in hex because their digits are already decimal ones. Bit 7 of the
    // hours is the PM flag and is masked off the number: hours $91, minutes $05, seconds $30,
    // tenths $7 give "11:05:30.7 PM".
    char text[40];
    std::snprintf(text, sizeof text, "%X:%02X:%02X.%X%s", t.hours & 0x1F, t.minutes, t.seconds, t.tenths,
                  (t.hours & 0x80) ? " PM" : "");
    return text;
}

std::string hexByte(uint8_t value) { return CIARegisterReport::hexByte(value); }
std::string hexWord(uint16_t value) { return CIARegisterReport::hexWord(value); }

}  // namespace

bool CIATraceLines::on(uint64_t detailBit) const {
    // The null test comes first, so a true answer also tells the caller that line() may use the
    // manager.
    return chip.traceManager != nullptr && chip.traceManager->isCiaEnabled(chip.chipIndex(), detailBit);
}

// Uses the trace manager without a null test, so call it only after on() has answered true. The
// body must close the bracket opened here: ":CNT] level=H" becomes "[CIA1:CNT] level=H".
void CIATraceLines::line(const std::string& body) const {
    std::string text = "[";
    text += chip.chipName();
    text += body;
    chip.traceManager->traceStamped(text, chip.logTimestamp());
}

void CIATraceLines::timerUnderflow(char timer, uint16_t value) const {
    // Tests just the manager's main switch, not a detail bit as cnt() does.
    if (chip.traceManager != nullptr && chip.traceManager->enabled) {
        chip.traceManager->traceCiaTimer(chip.chipIndex(), timer, value, true, chip.logTimestamp());
    }
}

void CIATraceLines::irqState() const {
    if (chip.traceManager != nullptr && chip.traceManager->enabled) {
        chip.traceManager->traceCiaIrq(chip.chipIndex(), chip.interrupts.flags, chip.interruptPending(),
                                       chip.logTimestamp());
    }
}

void CIATraceLines::cnt(bool level, bool rising) const {
    if (on(traceBit(TraceDetail::CiaCnt))) {
        line(std::string(":CNT] level=") + (level ? "H" : "L") + " rising=" + (rising ? "Y" : "N"));
    }
}

// Call this after the chip has taken the write: the raw value comes from the argument, but the
// latch, alarm, clock, mask and control values are read back from the chip. Called earlier, a line
// would pair the new byte with the old state. Registers outside $4-$B and $D-$F give no line.
void CIATraceLines::registerWrite(unsigned reg, uint8_t value) const {
    if (chip.traceManager == nullptr || !chip.traceManager->enabled) return;
    static const char* const kLatchNames[] = {"TA latch low", "TA latch high", "TB latch low", "TB latch high"};
    static const char* const kTodNames[] = {"1/10", "seconds", "minutes", "hours"};
    const CIATimeOfDay& tod = chip.timeOfDay;
    switch (reg) {
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7:
        if (on(traceBit(TraceDetail::CiaTimer))) {
            // Registers 4 and 5 belong to timer A, 6 and 7 to timer B. The whole 16-bit latch is
            // shown although one write changes half of it.
            const uint16_t latch = reg < 6 ? chip.timerA.latch : chip.timerB.latch;
            line(std::string(":TIMER] ") + kLatchNames[reg - 4] + " write=$" + hexByte(value) + " latch=$" +
                 hexWord(latch));
        }
        break;
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB:
        if (on(traceBit(TraceDetail::CiaIrq))) {
            // The same four registers set the alarm or the clock, so the chip's select flag picks
            // both the word and the time printed.
            const char* target = tod.alarmWriteSelect ? "alarm" : "clock";
            line(std::string(":TOD] ") + target + " " + kTodNames[reg - 8] + " write raw=$" + hexByte(value) + " " +
                 target + "=" + timeText(tod.alarmWriteSelect ? tod.alarm : tod.time));
        }
        break;
    case 0xD:
        // Only a write with bit 7 set gives a line: $81 does, $01 does not.
        if ((value & 0x80) && on(traceBit(TraceDetail::CiaIrq))) {
            line(":IRQ] IER write value=$" + hexByte(value) + " newIER=$" + hexByte(chip.interrupts.mask));
        }
        break;
    case 0xE:
        if (on(traceBit(TraceDetail::CiaTimer))) {
            line(":TIMER] CRA write=$" + hexByte(value) + " latched=$" + hexByte(chip.timerA.control) + " timerA=$" +
                 hexWord(chip.timerA.counter));
        }
        break;
    case 0xF:
        if (on(traceBit(TraceDetail::CiaTimer))) {
            line(":TIMER] CRB write=$" + hexByte(value) + " latched=$" + hexByte(chip.timerB.control) + " timerB=$" +
                 hexWord(chip.timerB.counter));
        }
        break;
    default: break;
    }
}
