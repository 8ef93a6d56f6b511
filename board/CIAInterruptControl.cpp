#include "board/CIAInterruptControl.h"

void CIAInterruptControl::reset() {
    flags = mask = maskEffective = 0;
    conditionNow = conditionNext = false;
    readNow = readPrevious = false;
    writeTrail = 0;
    timerBFlagWithheld = false;
}

// IR reads set also when the latch was held off by a read one cycle before but a flag would have
// set it.
uint8_t CIAInterruptControl::read() {
    const bool ir = (flags & kIr) != 0 || conditionNow;
    const uint8_t result = static_cast<uint8_t>((flags & 0x1F) | (ir ? kIr : 0));
    flags = 0;
    readNow = true;
    return result;
}

// A mask write is used by the interrupt logic from the next cycle on. The write strobe outlasts its
// cycle, though: a write right behind another (the two writes of a read-modify-write instruction)
// reaches the mask while the logic still decides this cycle's condition, so the second value
// already counts for the interrupt of the next cycle. A single STA clearing the mask in the
// underflow cycle still lets the interrupt through; an INC whose final write clears it does not.
void CIAInterruptControl::writeMask(uint8_t value) {
    if (value & 0x80) {
        mask |= value & 0x1F;
    } else {
        mask &= static_cast<uint8_t>(~(value & 0x1F));
    }
    if (writeTrail & 2) {
        const bool withheldB = conditionNext && (flags & maskEffective & 0x1F) == 0;
        maskEffective = mask;
        conditionNext = (flags & maskEffective & 0x1F) != 0 || (withheldB && (maskEffective & kTimerB));
    }
    writeTrail |= 1;
}
