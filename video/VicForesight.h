#pragma once

#include <cstdint>

#include "video/VicCollisions.h"

class Vic;

// The look-ahead of the line being run. The chip draws a line after its last cycle, but a program may
// read $D01E/$D01F during the line, and it may write RAM the line has fetched already or is still to
// fetch. Once the line-start fetch windows are over (VicCyclePlan::spriteLookAheadCycle) the rows the
// line shows up to the sprites' display event are all in their shift registers, so the sprite layer can
// be laid out as it stands; from cycle 15, with the row counters set, the graphics foreground too. The
// collisions found are scheduled in the cycles their pixels reach the latches. A change the look-ahead did
// not know (a sprite register, a late bad line, a DMA write into a cell still to be fetched, a read
// that cleared a latch it left alone) sends it over the rest of the line again. What the line fetched
// before a write into RAM is kept for its drawing, and the span of RAM whose writes matter is watched.
//
// A view of the Vic for those steps; it holds no state (the units do).
class VicForesight {
public:
    explicit VicForesight(Vic& vic) : vic(vic) {}

    // The collisions of `kinds` (VicCollisions::kForesee* bits): sprite-sprite from the plan's sprite
    // look-ahead cycle, sprite-background from cycle 15, or `again` after a change within the line
    // (before the display event).
    void predict(bool again, uint8_t kinds);
    // A sprite-shaping register, the bank or the bad-line state changed.
    void layerChanged();
    // A read cleared the latch of `kind` the line's look-ahead left alone because its bits were set:
    // the line's collisions of that kind from now on have to be foreseen after all.
    void latchRead(VicCollisions::Kind kind);
    // Nothing was written into the watched span since the cells fetched after the last keep (and the
    // sprite slots run since) made their accesses, so RAM still holds what each of them read.
    void keepFetched();
    // Only a byte a cell under the sprites has still to fetch changes what the look-ahead found: its
    // pattern, or on a bad line its matrix byte or colour nibble while the cell's c-access is still to
    // come. `colour`: `address` is in colour RAM ($D800-$DBFF).
    void reviewWrite(uint16_t address, bool colour);
    // Sets the span of RAM the board reports writes into: what the line draws late (the g-accesses'
    // character set or bitmap, the idle byte) and, while its collisions are foreseen on a bad line,
    // the matrix. Within a line the span only grows; `fresh` starts the line's span over.
    void watch(bool fresh = false);
    // Nothing scheduled, nothing foreseen, nothing kept.
    void clear();

private:
    void markScheduled();
    Vic& vic;
};
