/*
 * Builds the text and time stamps for the memory map's trace and log output. Each trace method
 * first asks traced(), which also covers a missing trace manager, so the lines are formatted only
 * when wanted and the pointer can be used unchecked afterwards. Nothing here changes the machine:
 * the methods read the linked chips and the port as they stand at the call.
 */
#include "board/MemoryTraceLines.h"

#include <cstdio>
#include <string>

#include "board/MemoryLinks.h"
#include "board/ProcessorPort.h"
#include "cpu/CPU.h"
#include "diagnostics/Logger.h"
#include "diagnostics/TraceManager.h"
#include "video/Vic.h"

namespace {

// Pads with zeros to at least the given width: hex(0x1A, 4) gives "001A". The mask limits the
// value to four digits, which fit the buffer with the terminator for the widths of 2 and 4 used
// here.
std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value & 0xFFFFu);
    return text;
}

}  // namespace

bool MemoryTraceLines::logging() const { return links.logEnabled && links.logger != nullptr; }

void MemoryTraceLines::log(std::string_view message) const {
    if (logging()) {
        links.logger->log(LogLevel::INFO, message);
    }
}

bool MemoryTraceLines::traced(uint64_t details) const {
    return links.traceManager != nullptr && links.traceManager->isMemEnabled(details);
}

// Works with a partly wired machine: without a processor the cycle is 0, and without a video chip
// the raster fields keep their defaults. A raster cycle spans eight dots, so cycle 10 becomes dot
// 80.
TraceTimestamp MemoryTraceLines::stamp() const {
    TraceTimestamp t;
    t.cycles = links.cpu ? links.cpu->totalCycles : 0;
    if (links.vic) {
        t.rasterLine = links.vic->rasterLine;
        t.rasterDot = static_cast<uint16_t>(links.vic->rasterCycle * 8);
    }
    return t;
}

void MemoryTraceLines::cpuAccess(bool isWrite, uint16_t address, uint8_t value) const {
    // The order matters: traced() must pass before the trace manager is dereferenced for the
    // address filter.
    if (!traced(traceBit(TraceDetail::MemCpu)) || !links.traceManager->isAddressTraced(address)) {
        return;
    }
    const uint16_t pc = links.cpu ? links.cpu->pc : 0;
    if (isWrite) {
        links.traceManager->traceMemWrite(address, value, pc, stamp());
    } else {
        links.traceManager->traceMemRead(address, value, pc, stamp());
    }
}

void MemoryTraceLines::io(const char* kind, const char* chip, uint16_t reg, uint16_t address,
                          const uint8_t* value) const {
    if (!traced(traceBit(TraceDetail::MemIo))) {
        return;
    }
    std::string line = std::string("[MEM:IO] ") + kind + " " + chip + " $" + hex(reg, 4) + " via $" + hex(address, 4);
    // A null value means there is none to show, and the line then ends after the address.
    if (value) {
        line += " value=$" + hex(*value, 2);
    }
    links.traceManager->traceStamped(line, stamp());
}

void MemoryTraceLines::portRead(uint16_t address, const ProcessorPort& port, uint8_t value) const {
    if (!traced(traceBit(TraceDetail::MemPort))) return;
    // A read of $0000 shows the direction register itself and ignores the value passed in; any
    // other address is reported as $0001.
    if (address == 0x0000) {
        links.traceManager->traceStamped("[MEM:PORT] read $0000 DDR=$" + hex(port.direction, 2), stamp());
        return;
    }
    links.traceManager->traceStamped("[MEM:PORT] read $0001 value=$" + hex(value, 2) + " DDR=$" +
                                         hex(port.direction, 2) + " latch=$" + hex(port.latch, 2) +
                                         " sense=" + (port.cassetteSense ? "L" : "H"),
                                     stamp());
}

void MemoryTraceLines::portWrite(bool directionRegister, uint8_t value, uint8_t effective) const {
    if (!traced(traceBit(TraceDetail::MemPort))) return;
    const std::string line = directionRegister
        ? "[MEM:PORT] write $0000 DDR=$" + hex(value, 2) + " effective=$" + hex(effective, 2)
        : "[MEM:PORT] write $0001 latch=$" + hex(value, 2) + " effective=$" + hex(effective, 2);
    links.traceManager->traceStamped(line, stamp());
}

void MemoryTraceLines::portEffect(uint32_t effective) const {
    if (!traced(traceBit(TraceDetail::MemPort))) return;
    // Bit 5 high stops the motor, and the low three bits are the banking lines. An effective value
    // of $F7 prints motor=OFF and pla=$07.
    links.traceManager->traceStamped("[MEM:PORT] sidefx effective=$" + hex(effective & 0xFF, 2) + " motor=" +
                                         ((effective & 0x20) ? "OFF" : "ON") + " pla=$" + hex(effective & 7, 2),
                                     stamp());
}
