#pragma once

#include <cstdint>

// The 6510's programmer-visible registers. The processor, its arithmetic unit and whoever inspects
// it (the monitor, the save states) all work on this one set.
struct CpuRegisters {
    // Status register bits.
    static constexpr uint8_t FlagC = 0x01;
    static constexpr uint8_t FlagZ = 0x02;
    static constexpr uint8_t FlagI = 0x04;
    static constexpr uint8_t FlagD = 0x08;
    static constexpr uint8_t FlagB = 0x10;
    static constexpr uint8_t FlagU = 0x20;
    static constexpr uint8_t FlagV = 0x40;
    static constexpr uint8_t FlagN = 0x80;

    uint8_t a = 0;
    uint8_t x = 0;
    uint8_t y = 0;
    uint8_t sp = 0xFD;
    uint8_t sr = 0x20;
    uint16_t pc = 0;

    void setNZ(uint8_t value) {
        sr = static_cast<uint8_t>((sr & ~(FlagN | FlagZ)) | (value & FlagN) | (value == 0 ? FlagZ : 0));
    }
    void setFlagTo(uint8_t mask, bool on) { sr = on ? static_cast<uint8_t>(sr | mask) : static_cast<uint8_t>(sr & ~mask); }
};
