// The light-pen latch: the LP input's falling edge takes the beam position once a frame.
#include "video/Vic.h"

#include "video/VicLightPenSource.h"

namespace {
// Pixels the X the latch takes lies after the start of the cycle in which the input falls. A trigger
// held back until the latch re-arms (the processor's write in phi2 is seen in the next phi1) is taken
// 2 pixels before the start of the re-arming cycle's successor.
constexpr int kLightPenDelay = 0;
constexpr int kRearmX = 2 * 8 - 2;
}  // namespace

int Vic::rasterX(int cycle) const {
    // The counter runs from cycleZeroX; past the end of its nine bits it counts on from 0, and the
    // PAL chip, whose line is 8 pixels short of 512, leaves out $1F8-$1FF there.
    int x = timing->cycleZeroX + 8 * cycle;
    const int wrap = timing->cyclesPerLine * 8 < 512 ? 0x1F8 : 0x200;
    if (x >= wrap) x -= wrap;
    return x;
}

uint8_t Vic::lightPenX(int cycle) const { return uint8_t(((rasterX(cycle) + kLightPenDelay) >> 1) & 0xFF); }

// The latch is held from the second cycle of the frame's last line to the second cycle of line 0:
// edges in that stretch are lost.
bool Vic::lightPenHeld() const {
    return (rasterLine == timing->lines - 1 && rasterCycle >= 1) || (rasterLine == 0 && rasterCycle <= 1);
}

void Vic::setLightPenInput(bool low) {
    const bool falling = low && !lightPenLow;
    lightPenLow = low;
    if (!falling || lightPenLatched || lightPenHeld()) return;
    latchLightPen(lightPenX(rasterCycle), rasterLine);
}

void Vic::latchLightPen(uint8_t x, int line) {
    lightPenLatched = true;
    d013 = x;
    d014 = uint8_t(line & 0xFF);
    raiseInterrupt(0x08);
}

// Line 0, cycle 1: the latch re-arms for the new frame. An input still (or already) low then
// triggers at once, so one held down across the frame's end counts for the new frame.
void Vic::rearmLightPen() {
    if (lightPenSource) lightPenSource->updateLightPen();
    lightPenLatched = false;
    if (lightPenLow) latchLightPen(uint8_t(((rasterX(0) + kRearmX) >> 1) & 0xFF), 0);
}
