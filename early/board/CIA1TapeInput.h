#pragma once

#include <cstdint>

class Cassette;

// The datasette's side of the early CIA1: the deck's read line, whose falling edges set FLAG. The
// deck runs cycle by cycle only while PLAY is down and the processor port's motor bit is low; the
// chip decides that and raises the flag, this unit steps the deck and watches the edges.
class CIA1TapeInput {
public:
    // Power-up and reset: the line reads high; a loaded tape's level is where an edge starts from.
    void reset(const Cassette* cassette);
    // One step of the run loop with the deck running; answers the falling edges of the read line
    // (each sets FLAG).
    uint32_t step(uint32_t cycles, Cassette* cassette);
    // A step with the deck stopped: the line reads high. Inline, as most steps take it.
    void stop() {
        active = false;
        readLevel = true;
    }

    // The read line's level at the previous cycle the deck ran (FLAG's edge detector).
    bool flagLastLevel = true;
    bool readLevel = true;
    // The deck ran in the previous step; a deck starting afresh starts from a high line.
    bool active = false;
};
