#pragma once

#include <algorithm>
#include <cstdint>

#include "iec/IECBUS.h"

// Two drives of a model on buses of their own, built alike and given the same line changes at the
// same drive cycles; one runs cycle by cycle, the other in stretches as long as the test chooses.
// The fast-path tests compare the two.
template <typename Model>
struct SteppedAndBatched {
    template <typename... RomPaths>
    explicit SteppedAndBatched(const RomPaths&... roms) : stepped(8, roms...), batched(8, roms...) {
        buses[0].attach(8, &stepped);
        buses[1].attach(8, &batched);
    }
    Model* drive(int i) { return i == 0 ? &stepped : &batched; }
    void run(uint32_t cycles, uint32_t stretch) {
        for (uint32_t i = 0; i < cycles; ++i) stepped.tick(1);
        while (cycles > 0) {
            const uint32_t n = std::min(cycles, stretch);
            batched.tick(n);
            cycles -= n;
        }
    }
    void lines(bool atn, bool clk, bool data) {
        for (IECBUS& bus : buses) bus.setC64Lines(atn, clk, data);
    }

    IECBUS buses[2];
    Model stepped;
    Model batched;
};
