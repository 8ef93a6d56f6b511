#pragma once

#include <array>
#include <cstdint>

// The registers of the IDE64's clock port as this revision keeps them: nothing in the machine reads
// or drives them; power-on and a $DEFB write clear the last byte and both flags, and the "ID64"
// chunk carries them.
struct IDE64ClockPortState {
    std::array<uint8_t, 6> registers{};
    uint16_t word = 0;
    uint8_t byte = 0;
    bool flagA = false;
    bool flagB = false;

    void reset() {
        byte = 0;
        flagA = flagB = false;
    }
};
