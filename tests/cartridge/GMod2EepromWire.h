#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "board/Memory.h"

// The GMod2's serial EEPROM driven through its control register at $DE00, as a program drives it.
namespace gmod2wire {

constexpr uint8_t kSelect = 0x40, kClock = 0x20, kDataIn = 0x10, kWriteEnable = 0x80;

// The EEPROM lines through the control register, bank bits left 0.
struct EepromThroughControl {
    Memory& memory;

    void bit(bool level) {
        const uint8_t data = level ? kDataIn : 0;
        memory.write(0xDE00, kSelect | data);
        memory.write(0xDE00, kSelect | kClock | data);
    }
    void bits(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bit(((value >> i) & 1) != 0);
    }
    void deselect() { memory.write(0xDE00, 0); }
    void command(uint32_t frame, int dataBits = 0, uint8_t data = 0) {
        bits(frame, 14);
        if (dataBits > 0) bits(data, dataBits);
        int polls = 0;
        while ((memory.read(0xDE00) & 0x80) == 0 && polls < 100) ++polls;  // ready after a write
        EXPECT_LT(polls, 100) << "the device never read ready";
        deselect();
    }
    std::string read(uint16_t address, int count) {
        bits(0x3000u | address, 14);
        std::string text;
        for (int n = 0; n < count; ++n) {
            uint8_t value = 0;
            for (int i = 0; i < 8; ++i) {
                memory.write(0xDE00, kSelect);
                memory.write(0xDE00, kSelect | kClock);
                value = static_cast<uint8_t>(value << 1 | (memory.read(0xDE00) >> 7));
            }
            text.push_back(static_cast<char>(value));
        }
        deselect();
        return text;
    }
};

}  // namespace gmod2wire
