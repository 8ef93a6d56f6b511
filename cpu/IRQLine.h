#pragma once

#include <cstdint>

// Source bits on an interrupt line. The C64's shared line carries Cia1, Vic, Monitor and Reu; each
// drive has a line of its own carrying its drive bit.
enum class IrqSource : uint8_t {
    Cia1 = 0x01,
    Drive1541 = 0x02,
    Drive1571 = 0x04,
    Drive1581 = 0x08,
    Vic = 0x10,
    Monitor = 0x20,
    Reu = 0x40,
};

// A wired-OR interrupt line: every source holds its own bit, and the line is active while any bit
// is set, so one source releasing the line never cancels another's request.
class IRQLine {
public:
    IRQLine() = default;
    virtual ~IRQLine();

    void raise(uint8_t bits) {
        sourceMask = static_cast<uint8_t>(sourceMask | bits);
        active = sourceMask != 0;
    }
    void clear(uint8_t bits) {
        sourceMask = static_cast<uint8_t>(sourceMask & ~bits);
        active = sourceMask != 0;
    }
    void raise(IrqSource source) { raise(static_cast<uint8_t>(source)); }
    void clear(IrqSource source) { clear(static_cast<uint8_t>(source)); }

    bool active = false;
    uint8_t sourceMask = 0;
};
