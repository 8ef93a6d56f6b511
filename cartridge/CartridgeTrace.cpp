/*
 * Turns the port's activity into trace and log text. The line, RAM and I/O methods build one
 * string and send it at once; a map change first tests the bank detail, then reports the address
 * windows that go with the port's wiring mode. Bank and wiring are read from the port at the call,
 * so a map change has to be reported after the port has taken its new values.
 */
#include "cartridge/CartridgeTrace.h"

#include <cstdio>
#include <string>

#include "cartridge/Cartridge.h"
#include "cpu/CPU.h"
#include "diagnostics/Logger.h"
#include "diagnostics/TraceManager.h"
#include "video/Vic.h"

namespace {

// `digits` is a minimum width filled with zeros: 5 with four digits gives 0005.
std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

}  // namespace

// Uses the trace manager without a null test, as the RAM and I/O methods do, so the caller must
// know that one is set.
void CartridgeTrace::line(std::string_view name, bool level) const {
    port.traceManager->traceCartLine("[CART:LINE] " + std::string(name) + "=" + (level ? "1" : "0") + " mapper=" +
                                         std::string(port.mapperName()),
                                     stamp());
}

void CartridgeTrace::ramAccess(std::string_view what, uint16_t offset, uint8_t value) const {
    port.traceManager->traceCartMem("[CART:MEM] RAM " + std::string(what) + " offset=$" + hex(offset, 4) +
                                        " value=$" + hex(value, 2),
                                    stamp());
}

void CartridgeTrace::ioRead(uint16_t address) const {
    port.traceManager->traceCartMem(
        "[CART:MEM] mapper read $" + hex(address, 4) + " mapper=" + std::string(port.mapperName()), stamp());
}

void CartridgeTrace::ioWrite(uint16_t address, uint8_t value) const {
    port.traceManager->traceCartCtrl("[CART:CTRL] write $" + hex(address, 4) + " value=$" + hex(value, 2) +
                                         " mapper=" + std::string(port.mapperName()),
                                     stamp());
}

void CartridgeTrace::mapChange(std::string_view reason) const {
    TraceManager* const trace = port.traceManager;
    if (!trace || !trace->isCartEnabled(TraceDetail::CartBank)) return;
    const std::string_view name = port.mapperName();
    const uint8_t bank = port.currentBank;
    switch (port.wiringMode) {
    // ROML and ROMH adjoin here, so one range covers both; the Ultimax windows lie apart and need
    // two records.
    case CartridgeWiringMode::SixteenK:
        trace->traceCartBank(name, bank, 0x8000, 0xBFFF, stamp());
        break;
    case CartridgeWiringMode::Ultimax:
        trace->traceCartBank(name, bank, 0x8000, 0x9FFF, stamp());
        trace->traceCartBank(name, bank, 0xE000, 0xFFFF, stamp());
        break;
    case CartridgeWiringMode::EightK:
        trace->traceCartBank(name, bank, 0x8000, 0x9FFF, stamp());
        break;
    default:
        trace->record("CART map change (" + std::string(reason) + "): " + std::string(name));
        break;
    }
}

void CartridgeTrace::mapChangeByWrite(uint16_t address, uint8_t value) const {
    mapChange("CPU write to address: $" + hex(address, 4) + " with value: $" + hex(value, 2));
}

void CartridgeTrace::log(std::string_view message) const {
    if (port.logger && port.loggingEnabled) port.logger->log(LogLevel::INFO, std::string(message) + "\n");
}

// Without a processor the clock reads 0.
TraceTimestamp CartridgeTrace::stamp() const {
    TraceTimestamp t;
    t.cycles = port.cpu ? port.cpu->totalCycles : 0;
    if (port.vic) {
        t.rasterLine = port.vic->rasterLine;
        // Eight dots to a raster cycle: cycle 10 gives dot 80.
        t.rasterDot = static_cast<uint16_t>(port.vic->rasterCycle * 8);
    }
    return t;
}
