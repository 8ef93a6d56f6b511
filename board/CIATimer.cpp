#include "board/CIATimer.h"

void CIATimer::reset() {
    // A reset sets the latch to all ones and loads it: a machine just powered on reads $FFFF from
    // every counter.
    counter = snapshot = latch = 0xFFFF;
    snapshotValid = false;
    control = 0;
    counts = loads = 0;
    toggle = pulse = reloaded = false;
    quietStep = 0;
}

// A zero counter with another count already on its way reloads and swallows that count; a
// one-shot timer stops and drops every count.
bool CIATimer::step(bool oneShot) {
    loads >>= 1;
    if (counts & 0x01) --counter;
    bool underflow = false;
    if (counter == 0 && (counts & 0x02)) {
        underflow = true;
        counter = latch;
        reloaded = true;
        counts &= oneShot ? 0x01 : static_cast<uint8_t>(~0x02);
        toggle = !toggle;
        pulse = true;
        if (oneShot) control &= static_cast<uint8_t>(~kStart);
    }
    if (loads & 0x01) {
        counter = latch;
        reloaded = true;
        counts &= static_cast<uint8_t>(~0x02);
    }
    return underflow;
}

uint8_t CIATimer::readLow() {
    snapshot = counter;
    snapshotValid = true;
    return static_cast<uint8_t>(counter & 0xFF);
}

// The chip has no read latch for its timers: the high byte reads the live counter.
uint8_t CIATimer::readHigh() {
    snapshotValid = false;
    return static_cast<uint8_t>(counter >> 8);
}

void CIATimer::writeLatchLow(uint8_t value) {
    latch = static_cast<uint16_t>((latch & 0xFF00) | value);
    if (reloaded) counter = latch;
}

void CIATimer::writeLatchHigh(uint8_t value) {
    latch = static_cast<uint16_t>((latch & 0x00FF) | (value << 8));
    if (reloaded) counter = latch;
    if (!(control & kStart)) loads |= 0x04;
}

void CIATimer::writeControl(uint8_t value) {
    if (!(control & kStart) && (value & kStart)) toggle = true;
    if (value & kForceLoad) loads |= 0x04;
    control = value & kStoredBits;
}
