/*
 * Models the port's two registers and the charge left on its floating lines. Writes and resets
 * refresh the charge through charge(), and a read lets it expire.
 */
#include "board/ProcessorPort.h"

void ProcessorPort::write(bool directionRegister, uint8_t value, uint32_t now) {
    const uint8_t drivenBefore = direction;
    if (directionRegister) {
        direction = value;
    } else {
        latch = value;
    }
    // Includes the old outputs, so a line being released is charged with its last driven level.
    charge(static_cast<uint8_t>(drivenBefore | direction), now);
}

void ProcessorPort::reset(uint32_t now) {
    // Must precede the clearing, because charge() reads the latch.
    charge(direction, now);
    direction = 0;
    latch = 0;
}

uint8_t ProcessorPort::readValue(uint32_t now) {
    for (int bit : {3, 6, 7}) {
        const uint8_t mask = static_cast<uint8_t>(1u << bit);
        // Unsigned subtraction keeps the age right when the cycle counter wraps.
        if ((chargeLevels & mask) && !(direction & mask) && now - chargedAt[bit] >= fadeCycles) {
            chargeLevels = static_cast<uint8_t>(chargeLevels & ~mask);
        }
    }
    uint8_t inputs = 0x17;  // bits 0-2 and 4 pulled up, bit 5 drawn low
    if (cassetteSense) inputs = static_cast<uint8_t>(inputs & ~0x10);
    inputs = static_cast<uint8_t>(inputs | (chargeLevels & floatingBits));
    // With direction $2F, latch $37 and no key pressed: $27 | $10 = $37.
    return static_cast<uint8_t>((latch & direction) | (inputs & ~direction));
}

void ProcessorPort::charge(uint8_t driven, uint32_t now) {
    const uint8_t charged = driven & floatingBits;
    if (charged == 0) return;
    chargeLevels = static_cast<uint8_t>((chargeLevels & ~charged) | (latch & charged));
    for (int bit : {3, 6, 7}) {
        if (charged & (1u << bit)) chargedAt[bit] = now;
    }
}
