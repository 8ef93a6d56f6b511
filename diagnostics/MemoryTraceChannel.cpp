/*
 * Renders memory accesses and PLA state as text lines. Each method starts from a stamped line,
 * appends its fields in a fixed order and moves the result into the shared log. No state is kept
 * between calls, so every line shows just the values its caller passed.
 */
#include "diagnostics/MemoryTraceChannel.h"

#include <string>
#include <utility>

#include "diagnostics/TraceLog.h"
#include "diagnostics/TraceText.h"

void MemoryTraceChannel::access(std::string_view kind, uint16_t address, uint8_t value, uint16_t pc,
                                const TraceTimestamp& t) {
    std::string line = TraceText::stampedLine(t);
    line += "[MEMORY] ";
    // The characters are copied into the line here, so the caller's view need only stay valid
    // during the call.
    line += kind;
    line += ": Address=$";
    TraceText::appendHex(line, address, 4);
    line += " Value=$";
    TraceText::appendHex(line, value, 2);
    line += " PC=$";
    TraceText::appendHex(line, pc, 4);
    log_.store(std::move(line));
}

void MemoryTraceChannel::plaLines(uint8_t mode, bool game, bool exrom, bool charen, bool hiram, bool loram,
                                  const TraceTimestamp& t) {
    std::string line = TraceText::stampedLine(t);
    line += "[PLA] Mode: ";
    // The mode is written in decimal, unlike the hexadecimal addresses and values: 0x1F reads as
    // 31.
    TraceText::appendDec(line, mode);
    // Both cartridge lines are active low, so true means a high, inactive line and false means
    // asserted.
    line += game ? " Game Line: 1 (inactive)" : " Game Line: 0 (asserted)";
    line += exrom ? " exRom: 1 (inactive)" : " exRom: 0 (asserted)";
    line += " CHAREN: ";
    TraceText::appendFlag(line, charen);
    line += " HIRAM: ";
    TraceText::appendFlag(line, hiram);
    line += " LORAM: ";
    TraceText::appendFlag(line, loram);
    log_.store(std::move(line));
}

void MemoryTraceChannel::plaPortWrite(uint8_t oldValue, uint8_t newValue, bool game, bool exrom, bool charen,
                                      bool hiram, bool loram, const TraceTimestamp& t) {
    std::string line = TraceText::stampedLine(t);
    line += "[PLA] $0001 write old=$";
    TraceText::appendHex(line, oldValue, 2);
    line += " new=$";
    TraceText::appendHex(line, newValue, 2);
    // The same helper ends the resolve lines, which keeps the five levels in one layout for both.
    TraceText::appendLineLevels(line, game, exrom, charen, hiram, loram);
    log_.store(std::move(line));
}

void MemoryTraceChannel::plaResolve(uint16_t address, std::string_view region, uint16_t offset, uint8_t mcr,
                                    uint8_t mode, bool game, bool exrom, bool charen, bool hiram, bool loram,
                                    const TraceTimestamp& t) {
    std::string line = TraceText::stampedLine(t, region.size());
    line += "[PLA] resolve addr=$";
    TraceText::appendHex(line, address, 4);
    line += " -> ";
    // The region is the target the caller already resolved; nothing here works out or checks the
    // mapping from address, mode and levels.
    line += region;
    line += " offset=$";
    TraceText::appendHex(line, offset, 4);
    line += " MCR=$";
    TraceText::appendHex(line, mcr, 2);
    line += " mode=";
    TraceText::appendDec(line, mode);
    TraceText::appendLineLevels(line, game, exrom, charen, hiram, loram);
    log_.store(std::move(line));
}
