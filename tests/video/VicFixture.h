#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "board/Memory.h"
#include "cpu/IRQLine.h"
#include "frontend/IO.h"
#include "video/Vic.h"

// The cycles of one line in which BA or AEC was low.
struct LineBus {
    std::set<int> baLow;
    std::set<int> aecLow;
};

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

    // Runs every cycle of `line` and records which cycles had BA or AEC low.
    LineBus recordLine(int line) {
        runTo(line, 0);
        LineBus bus;
        for (int c = 0; c < cyclesPerLine(); ++c) {
            vic.tick(1);
            if (!vic.baOut) bus.baLow.insert(c);
            if (!vic.aecOut) bus.aecLow.insert(c);
        }
        return bus;
    }

    Memory memory;
    IRQLine irq;
    Vic vic;
};

// The rig drawing into a headless IO.
struct VicPixelRig : VicRig {
    explicit VicPixelRig(VideoMode mode = VideoMode::PAL) : VicRig(mode), io(IO::Headless{}) { vic.io = &io; }

    // Colour index at frame pixel x of raster line `line` (the line must have been drawn).
    int pixel(int x, int line) const {
        const uint32_t value = io.backBuffer[size_t(line - 19) * 384 + size_t(x)];
        for (int i = 0; i < 16; ++i)
            if (io.palette[size_t(i)] == value) return i;
        return -1;
    }
    // Runs until `line` has been drawn.
    void draw(int line) { runTo((line + 1) % lines(), 0); }

    IO io;
};
