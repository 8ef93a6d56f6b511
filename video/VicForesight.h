#pragma once

#include <cstdint>

class Vic;

// The look-ahead of the line being run. The chip draws a line after its last cycle, but a program may
// read $D01E/$D01F during the line, and it may write RAM the line has fetched already or is still to
// fetch. In cycle 15 the rows the line shows up to the sprites' display event are all fetched and its
// row counters set, so the sprite layer and the graphics foreground can be laid out as they stand; the
// collisions found there are scheduled in the cycles their pixels show. A change the look-ahead did
// not know (a sprite register, a late bad line, a DMA write into a cell still to be fetched, a read
// that cleared a latch it left alone) sends it over the rest of the line again. What the line fetched
// before a write into RAM is kept for its drawing, and the span of RAM whose writes matter is watched.
//
// A view of the Vic for those steps; it holds no state (the units do).
class VicForesight {
public:
    explicit VicForesight(Vic& vic) : vic(vic) {}

    // Cycle 15, or `again` after a change within the line (before the display event).
    void predict(bool again = false);
    // A sprite-shaping register, the bank or the bad-line state changed.
    void layerChanged();
    // A read cleared a latch the line's look-ahead left alone because its bits were set: the line's
    // collisions from now on have to be foreseen after all.
    void latchRead();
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
