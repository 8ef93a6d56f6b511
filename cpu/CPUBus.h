#pragma once

#include <cstdint>

// The byte-wide address space one processor sees. The C64's memory map and each drive's memory
// implement it; the processor calls it for every bus cycle it makes.
class CPUBus {
public:
    virtual ~CPUBus() = default;
    virtual uint8_t read(uint16_t address) = 0;
    virtual void write(uint16_t address, uint8_t value) = 0;
};
