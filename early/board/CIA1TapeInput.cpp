/*
 * Steps the deck one cycle at a time and counts high-to-low changes of its read line, so several
 * edges within one step are all reported.
 */
#include "board/CIA1TapeInput.h"

#include "board/Cassette.h"

void CIA1TapeInput::reset(const Cassette* cassette) {
    flagLastLevel = true;
    readLevel = true;
    active = false;
    if (cassette != nullptr && cassette->loaded) flagLastLevel = cassette->readLevel != 0;
}

uint32_t CIA1TapeInput::step(uint32_t cycles, Cassette* cassette) {
    uint32_t fallingEdges = 0;
    for (uint32_t cycle = 0; cycle < cycles; ++cycle) {
        // After a stop the previous level counts as high, so a line already low in the first cycle
        // is an edge.
        if (!active) flagLastLevel = true;
        active = true;
        if (cassette == nullptr) {
            readLevel = true;
            continue;
        }
        cassette->tick();
        const bool level = cassette->readLevel != 0;
        readLevel = level;
        if (flagLastLevel && !level) ++fallingEdges;
        flagLastLevel = level;
    }
    return fallingEdges;
}
