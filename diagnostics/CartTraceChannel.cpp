/*
 * Builds the line for one bank switch in a local string, then moves it into the shared trace log.
 */
#include "diagnostics/CartTraceChannel.h"

#include <string>
#include <utility>

#include "diagnostics/TraceLog.h"
#include "diagnostics/TraceText.h"

void CartTraceChannel::bank(std::string_view mapperName, int bank, uint16_t windowStart, uint16_t windowEnd,
                            const TraceTimestamp& t) {
    std::string line = TraceText::stampedLine(t, mapperName.size());
    line += "[CART] Mapper: ";
    line += mapperName;
    line += " Bank: ";
    TraceText::appendSignedDec(line, bank);
    line += " CART_LO: ";
    std::string start;
    TraceText::appendHex(start, windowStart, 1, false);
    // Right-aligns the start address in four columns: three characters get one space, while four
    // or more get none, which keeps the unsigned subtraction from wrapping.
    line.append(start.size() < 4 ? 4 - start.size() : 0, ' ');
    line += start;
    line += " CART_HI: ";
    TraceText::appendHex(line, windowEnd, 1, false);
    log_.store(std::move(line));
}
