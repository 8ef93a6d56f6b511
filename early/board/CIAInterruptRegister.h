#pragma once

#include <cstdint>

// The early CIAs' interrupt control register (register 13): five flags (bits 0-4: timer A, timer B,
// alarm, serial, FLAG) and their enable mask. Both chips read and write it alike; how the flags reach
// the chip's output (CIA1's IRQ source, CIA2's NMI line) and what a read or write traces stays with
// the chip.
class CIAInterruptRegister {
public:
    // An enabled flag stands: the chip's output is asserted.
    bool active() const { return (flags & mask & 0x1F) != 0; }
    // Register 13 read: the flags, bit 7 set for an enabled one. The read clears the five flags.
    uint8_t take() {
        uint8_t value = flags & 0x1F;
        if (active()) value |= 0x80;
        flags &= 0xE0;
        return value;
    }
    // Register 13 written: with bit 7 set the mask bits named in bits 0-4 are set, else cleared.
    void writeMask(uint8_t value) {
        const uint8_t bits = value & 0x1F;
        mask = (value & 0x80) ? static_cast<uint8_t>(mask | bits) : static_cast<uint8_t>(mask & ~bits);
    }
    // CIA1's summary: bit 7 of the flags set while any of bits 0-4 is (whatever the mask). CIA2
    // leaves bit 7 clear.
    void summarize() {
        flags = (flags & 0x1F) != 0 ? static_cast<uint8_t>(flags | 0x80) : static_cast<uint8_t>(flags & 0x7F);
    }

    uint8_t flags = 0;
    uint8_t mask = 0;
};
