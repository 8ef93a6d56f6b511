/*
 * Copies the light-pen position, input level and once-a-frame flag to and from the saved chunks.
 */
#include "video/VicLightPen.h"

#include "video/VicStateChunks.h"

void VicLightPen::save(VicRegisterChunk& registers, VicRuntimeChunk& runtime) const {
    registers.d013 = x_;
    registers.d014 = y_;
    runtime.lightPenStored = true;
    runtime.lightPenLow = low_;
    runtime.lightPenLatched = latched_;
}

void VicLightPen::loadRegisters(const VicRegisterChunk& c) {
    x_ = c.d013;
    y_ = c.d014;
}

void VicLightPen::loadRuntime(const VicRuntimeChunk& c, uint8_t interruptFlags) {
    // Without stored state the input counts as high, so a low level reported next is a falling
    // edge.
    low_ = c.lightPenStored && c.lightPenLow;
    latched_ = c.lightPenStored ? c.lightPenLatched : (interruptFlags & 0x08) != 0;
}
