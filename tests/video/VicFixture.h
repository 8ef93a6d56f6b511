#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "board/Memory.h"
#include "cpu/IRQLine.h"
#include "video/Vic.h"

// A reset VIC wired to real memory and an interrupt line, positioned by whole cycles.
struct VicRig {
    explicit VicRig(VideoMode mode = VideoMode::PAL) : vic(mode) {
        vic.memory = &memory;
        vic.irqLine = &irq;
        memory.vic = &vic;
        vic.reset();
    }

    int lines() const { return vic.timing->lines; }
    int cyclesPerLine() const { return vic.timing->cyclesPerLine; }

    // Runs until the chip stands before cycle `cycle` of `line` (that cycle not yet run).
    void runTo(int line, int cycle) {
        int guard = lines() * cyclesPerLine() * 2;
        while (!(vic.rasterLine == line && vic.rasterCycle == cycle) && guard-- > 0) vic.tick(1);
        ASSERT_GT(guard, 0) << "position " << line << "," << cycle << " never reached";
    }

    Memory memory;
    IRQLine irq;
    Vic vic;
};
