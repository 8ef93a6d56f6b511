#pragma once

#include <cstdint>
#include <string_view>

#include "diagnostics/TraceTimestamp.h"

class Cartridge;

// The text of the expansion port's trace and log lines: the lines the cartridge sets, its RAM and
// I/O accesses, the windows its banks show after a map change, and the log's info lines. The port
// calls it only once the trace manager's cartridge detail is on (or the port logs), so nothing is
// built on the access paths otherwise. Each line is stamped with the processor's clock and the
// beam position.
//
// A view of the Cartridge; it holds no state.
class CartridgeTrace {
public:
    explicit CartridgeTrace(const Cartridge& port) : port(port) {}

    // `name` (GAME or EXROM) went to `level`.
    void line(std::string_view name, bool level) const;
    // A byte of the cartridge RAM read or written at `offset`.
    void ramAccess(std::string_view what, uint16_t offset, uint8_t value) const;
    void ioRead(uint16_t address) const;
    void ioWrite(uint16_t address, uint8_t value) const;
    // The memory map changed: the windows the current bank shows in the port's wiring (a kind
    // without fixed wiring names `reason` instead). Nothing without the bank detail.
    void mapChange(std::string_view reason) const;
    // The map change a processor write to the mapper's registers may have made.
    void mapChangeByWrite(uint16_t address, uint8_t value) const;
    // An info line in the log while the port logs.
    void log(std::string_view message) const;

private:
    TraceTimestamp stamp() const;

    const Cartridge& port;
};
