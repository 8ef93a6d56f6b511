#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cpu/CpuRecords.h"

class CPU;

// Follows the processor in and out of its interrupt handlers from outside, at each instruction start,
// by what the chip itself shows: an entry (IRQ, NMI or BRK) leaves the processor's record of its last
// entry, with the stack pointer from before it pushed the return address; the handler is left once the
// stack pointer stands at that level again or above it. An RTI pops to it; so does a handler that
// pulls the return address and jumps back, and one that starts the stack anew (LDX #$FF, TXS) climbs
// past it. Handlers nest: an NMI taken inside an IRQ handler is left first, at its own level, and the
// IRQ handler goes on. Nothing here depends on where the vectors point (the KERNAL's, or RAM under
// ROM at $FFFE), nor on a handler ever returning.
//
// What it cannot tell: a handler entered with the stack pointer below 3 wraps its pushes to the top of
// the page and counts as left at once, and one that pulls its whole return frame to look at it and
// pushes it back counts as left from there; its code then counts as the main line's.
class InterruptNesting {
public:
    // The processor is at an instruction start. True when it made an entry since the last call: the
    // start seen then was the entry's (a BRK runs the same sequence as the IRQ entry), and no
    // instruction of the line it interrupted ran there.
    bool follow(const CPU& cpu);
    // How many handlers the processor is inside, one in another: 0 on the main line.
    size_t handlers() const { return depth; }
    // What entered the handler at `level` (1: the outermost of those still running, up to handlers()).
    InterruptKind kindAt(size_t level) const { return open[level - 1].kind; }

private:
    bool enteredSinceLastCall(const InterruptEntryRecord& entry);

    // A handler still running: the stack pointer its entry found, and what entered it.
    struct Open {
        uint8_t level = 0;
        InterruptKind kind = InterruptKind::None;
    };

    InterruptEntryRecord seen;
    // The handlers still running, the innermost last. The stack page holds at most 85 entries' pushes
    // before they wrap and climb past the first levels.
    std::array<Open, 96> open{};
    size_t depth = 0;
};
