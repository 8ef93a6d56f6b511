/*
 * Formats one line per call from the given PC and opcode plus the registers it reads from the
 * processor, then moves the line into the log.
 */
#include "diagnostics/CpuTraceChannel.h"

#include <string>
#include <utility>

#include "diagnostics/ITraceRegisterSource.h"
#include "diagnostics/TraceLog.h"
#include "diagnostics/TraceText.h"

void CpuTraceChannel::exec(const ITraceRegisterSource& cpu, uint16_t pc, uint8_t opcode, const TraceTimestamp& t) {
    std::string line = TraceText::stampedLine(t);
    line += "[CPU]PC=$";
    TraceText::appendHex(line, pc, 4);
    line += " OPC=$";
    TraceText::appendHex(line, opcode, 2);
    // One read supplies the whole line, so all five registers come from the same snapshot.
    const TraceRegisters registers = cpu.traceRegisters();
    line += "  A=$";
    TraceText::appendHex(line, registers.a, 2);
    line += "  X=$";
    TraceText::appendHex(line, registers.x, 2);
    line += "  Y=$";
    TraceText::appendHex(line, registers.y, 2);
    line += "  SP=$";
    TraceText::appendHex(line, registers.sp, 2);
    line += "  P=";
    const uint8_t status = registers.sr;
    // Bit 7 goes first: a status of 0xA0 yields set, clear, set, then five clear flags.
    for (int bit = 7; bit >= 0; --bit) {
        TraceText::appendFlag(line, ((status >> bit) & 1) != 0);
    }
    log_.store(std::move(line));
}
