/*
 * Turns CIA interrupt and timer events into single text lines, each built locally from the
 * caller's values and moved into the shared log.
 */
#include "diagnostics/CiaTraceChannel.h"

#include <string>
#include <utility>

#include "diagnostics/TraceLog.h"
#include "diagnostics/TraceText.h"

void CiaTraceChannel::irq(int chip, uint8_t icr, bool raised, const TraceTimestamp& t) {
    std::string line = TraceText::stampedLine(t);
    line += "[CIA";
    TraceText::appendSignedDec(line, chip);
    line += ":IRQ] ICR=$";
    TraceText::appendHex(line, icr, 2);
    line += raised ? " Raised=True" : " Raised=False";
    log_.store(std::move(line));
}

void CiaTraceChannel::timer(int chip, char timer, uint16_t value, bool underflow, const TraceTimestamp& t) {
    std::string line = TraceText::stampedLine(t);
    line += "[CIA";
    TraceText::appendSignedDec(line, chip);
    line += ":TIMER] Timer=";
    // The timer arrives as a character and goes in unchanged, whereas the chip is an int and needs
    // decimal conversion to become text.
    line.push_back(timer);
    line += " Value=$";
    TraceText::appendHex(line, value, 4);
    line += underflow ? " Underflow=Yes" : " Underflow=No";
    log_.store(std::move(line));
}
