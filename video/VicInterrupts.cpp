/*
 * Settles the latch and drives the IRQ line from it, makes the raster compare, and copies both to
 * and from the saved chunks. The compare only reports its edge; raising the flag and driving the
 * line are left to the caller.
 */
#include "video/VicInterrupts.h"

#include "cpu/IRQLine.h"
#include "video/VicStateChunks.h"

void VicInterrupts::driveLine(IRQLine* line, uint8_t source) {
    const bool active = settleLine();
    if (!line) return;
    if (active)
        line->raise(source);
    else
        line->clear(source);
}

bool VicInterrupts::sample(uint16_t compare, int visible, int raster, int cycle, int lines, const char* reason) {
    const uint16_t target = compare & 0x1FF;
    // With 312 lines a target of 400 never matches, whatever line is visible.
    const bool matched = target < lines && visible == target;
    sample_.valid = true;
    sample_.raster = raster;
    sample_.cycle = cycle;
    sample_.visibleRaster = uint16_t(visible);
    sample_.target = target;
    sample_.targetInRange = target < lines;
    sample_.matched = matched;
    sample_.sampledBefore = false;
    if (sample_.reason != reason) sample_.reason = reason;
    // Two matching compares in a row give true, then false; a failed one between them arms the
    // edge again.
    const bool edge = matched && !sampled_;
    sampled_ = matched;
    return edge;
}

void VicInterrupts::save(VicRegisterChunk& registers, VicRuntimeChunk& runtime, int32_t now) const {
    registers.irqPending = pending_;
    registers.irqEnable = enable_;
    registers.rasterCompare = compare_;
    runtime.rasterIrqSampled = sampled_;
    // Only a write stamped `now` is kept, since lineStartTarget would still answer it with the old
    // target.
    const bool compareToCome = writtenAt_ >= 0 && writtenAt_ == now;
    runtime.compareWrittenAt = compareToCome ? writtenAt_ : -1;
    runtime.compareBefore = compareToCome ? before_ : 0;
}

void VicInterrupts::loadRegisters(const VicRegisterChunk& c) {
    pending_ = c.irqPending;
    enable_ = c.irqEnable;
    compare_ = c.rasterCompare & 0x1FF;
}

void VicInterrupts::loadRuntime(const VicRuntimeChunk& c) {
    sampled_ = c.rasterIrqSampled;
    writtenAt_ = c.compareWrittenAt;
    before_ = c.compareBefore & 0x1FF;
}
