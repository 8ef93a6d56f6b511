#pragma once

#include <array>
#include <cstdint>

// The 6510's on-chip I/O port at $0000 (direction register) and $0001 (data latch). Bits 0-2 drive
// the PLA's LORAM, HIRAM and CHAREN, bit 3 the cassette write line, bit 4 senses the datasette's
// keys, bit 5 switches its motor. Bits 3, 6 and 7 have no pull-up: released, they keep the level
// they last drove as a charge that fades after about 200 ms.
class ProcessorPort {
public:
    // Cycles a released bit 3, 6 or 7 keeps the level it last drove.
    static constexpr uint32_t fadeCycles = 197000;
    // The lines without a pull-up.
    static constexpr uint8_t floatingBits = 0xC8;

    // Every input line reads as its pull-up, every output as the latch.
    static uint8_t effectiveValue(uint8_t latch, uint8_t direction) {
        return static_cast<uint8_t>(latch | ~direction);
    }
    uint8_t effective() const { return effectiveValue(latch, direction); }

    // A write to $0000 (directionRegister) or $0001 at processor cycle `now`.
    void write(bool directionRegister, uint8_t value, uint32_t now);
    // The processor's reset: both registers clear, so every line is an input; lines driven until
    // now keep their level as a fading charge.
    void reset(uint32_t now);
    // The value a read of $0001 gives at cycle `now`: output bits the latch; input bits 0-2 and 4
    // pulled up (bit 4 low while a datasette key closes the sense switch), bit 5 pulled low, bits
    // 3, 6 and 7 the level they last drove until that charge fades.
    uint8_t readValue(uint32_t now);
    // Bits 3, 6 and 7 in `driven` (outputs before or after a write) take the latch level as their
    // charge, which fades from `now` once they are inputs.
    void charge(uint8_t driven, uint32_t now);

    // Power-up: both registers clear (every line an input), so $0001 reads $17.
    uint8_t direction = 0x00;  // $0000
    uint8_t latch = 0x00;      // $0001
    // Bit 4's input: a datasette key closes the sense switch to ground.
    bool cassetteSense = false;
    // Levels bits 3, 6 and 7 last drove, and the processor cycle they were last driven in.
    uint8_t chargeLevels = 0x00;
    std::array<uint32_t, 8> chargedAt{};
};
