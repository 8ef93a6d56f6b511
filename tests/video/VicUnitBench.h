#pragma once

// Small stand-ins for what the VIC-II's units read, so that a unit's test needs no whole chip: the
// board's memory as the chip sees it, a frame sink that keeps its rows, and a sprite unit whose lines
// are run by hand in the cycle loop's order.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "cpu/CPUBus.h"
#include "video/FrameSink.h"
#include "video/VicMatrix.h"
#include "video/VicMemoryView.h"
#include "video/VicRegisterFile.h"
#include "video/VicSpriteUnit.h"
#include "video/VicTimelines.h"
#include "video/VicTiming.h"

// 64K of RAM, the character ROM, an Ultimax window and colour RAM, seen through a VicMemoryView.
struct VicTestMemory {
    VicTestMemory() {
        view.ram = &ram;
        view.charRom = &charRom;
        view.ultimaxRom = &ultimaxRom;
        view.colorRam = &colorRam;
        view.ultimax = &ultimax;
        view.lastBusValue = &busValue;
        view.writeWatch = &watch;
    }
    VicTestMemory(const VicTestMemory&) = delete;
    VicTestMemory& operator=(const VicTestMemory&) = delete;

    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
    std::vector<uint8_t> charRom = std::vector<uint8_t>(0x1000, 0);
    std::vector<uint8_t> ultimaxRom = std::vector<uint8_t>(0x2000, 0);
    std::vector<uint8_t> colorRam = std::vector<uint8_t>(0x400, 0);
    bool ultimax = false;
    uint8_t busValue = 0;
    WriteWatch watch;
    VicMemoryView view;
};

// A frame sink that keeps the rows it is handed.
struct VicTestSink : FrameSink {
    void putLine(int row, const uint8_t* colours) override { rows[row].assign(colours, colours + VicTiming::kFrameWidth); }
    void fillLine(int row, uint8_t colour, int, int) override { rows[row].assign(VicTiming::kFrameWidth, colour); }
    void setFrameSize(int, int, int) override {}
    std::map<int, std::vector<uint8_t>> rows;
};

// One line of the video matrix unit as the cycle loop runs it (a PAL line, cell 0's g-access in cycle
// 15): cycle 0, the bad-line condition (in cycle 0 and, for a late bad line, in `lateCycle` with
// `lateD011`), the row start in cycle 13, the bad line's BA window and c-accesses (`cell(slot)`: the
// matrix byte and colour nibble read) and the display decision in cycle 57.
inline void runMatrixLine(VicMatrix& matrix, int raster, uint8_t d011,
                          const std::function<std::pair<uint8_t, uint8_t>(int slot)>& cell, int lateCycle = -1,
                          uint8_t lateD011 = 0) {
    constexpr int kFirstFetch = 15;
    matrix.startLine();
    for (int c = 0; c < 63; ++c) {
        if (c == lateCycle) d011 = lateD011;
        if (c == 0 || c == lateCycle) matrix.refresh(raster, 312, d011, c);
        if (c == 13) {
            matrix.sampleBadLine();
            matrix.startRow(raster);
        }
        if (c >= 11 && c <= 53 && matrix.liveBadLine()) matrix.badWindowAt(c);
        if (c >= 14 && c <= 53 && matrix.liveBadLine()) {
            const int slot = matrix.accessSlot(c, kFirstFetch);
            if (slot < 40) {
                const auto [code, colour] = cell(slot);
                matrix.store(slot, code, colour, matrix.processorHoldsBus(c));
            }
            matrix.setFetchIndex(slot + 1 < 40 ? slot + 1 : 40);
        }
        if (c == 57) matrix.decideDisplay(kFirstFetch);
    }
    matrix.lineEnded();
}

// A sprite unit run line by line as the cycle loop runs it: cycle 14 and 15's MCBASE steps, the two
// DMA checks, the display event at sprite 0's pointer cycle, each slot's p- and s-accesses (reading
// `ram`, 16K), and after the line's last cycle the sequencers over the line's pixels, with the
// timelines built from the registers and the writes logged in `registerLog`.
struct SpriteBench {
    explicit SpriteBench(const VicTiming& t = VicTiming::pal()) : timing(t) {
        unit.setTiming(t);
        unit.reset();
        registerLog.resetLines(t.lines);
    }

    // Runs line `raster` to its end; `beforeCycle` is called while the chip stands before each cycle
    // (where a processor's write of the cycle before lands).
    void runLine(int raster, const std::function<void(int cycle)>& beforeCycle = {}) {
        const int n = timing.cyclesPerLine;
        const int p0 = timing.spritePointerCycle[0];
        for (int c = 0; c < n; ++c) {
            if (beforeCycle) beforeCycle(c);
            const int32_t now = int32_t(raster) * n + c;
            if (c == 14) unit.stepBase(2, registers.d017);
            if (c == 15) unit.stepBase(1, registers.d017);
            if (c == p0 - 3 || c == p0 - 2) unit.checkDma(c == p0 - 3, registers, raster, c, now);
            if (c == p0) unit.loadCounters(raster, registers, c);
            if (c == n - 1) unit.carryStraddlingSlot();
            for (int s = 0; s < 8; ++s) {
                if (timing.wrapCycle(timing.spritePointerCycle[s] + 1) == c && unit.sprite(s).dma) {
                    unit.takeData(s, 1, ram[unit.dataAddress(s)]);
                    unit.takeData(s, 2, ram[unit.dataAddress(s)]);
                    unit.rowFetched(s, c > n / 2);
                }
            }
            for (int s = 0; s < 8; ++s) {
                if (timing.spritePointerCycle[s] != c) continue;
                unit.takePointer(s, ram[0x07F8 + size_t(s)]);
                if (unit.startSlot(s) && !unit.firstByteLost(s, c)) unit.takeData(s, 0, ram[unit.dataAddress(s)]);
            }
        }
        timelines.build(registerLog, raster, timing.lines, registers);
        unit.swapStraddlingSlot();
        unit.runLine(VicSpriteLineInput{timelines.spriteLines(), registerLog.lineXWrites(raster), registers.spriteX,
                                        registers.d010, ram[0x3FFF]},
                     true);
        unit.swapStraddlingSlot();
        unit.endLine();
    }
    // Lines `first` to `last`.
    void runLines(int first, int last) {
        for (int line = first; line <= last; ++line) runLine(line);
    }

    // Sprite `s` at X `x` and Y `y`, enabled, its pointer `block` (data at block * 64 of `ram`).
    void place(int s, int x, int y, uint8_t block) {
        registers.spriteX[size_t(s)] = uint8_t(x);
        registers.d010 = uint8_t(x > 255 ? registers.d010 | 1 << s : registers.d010 & ~(1 << s));
        registers.spriteY[size_t(s)] = uint8_t(y);
        registers.d015 = uint8_t(registers.d015 | 1 << s);
        ram[0x07F8 + size_t(s)] = block;
    }
    // Every row of `block` holds the three bytes.
    void fill(uint8_t block, uint8_t b0, uint8_t b1, uint8_t b2) {
        for (int row = 0; row < 21; ++row) {
            ram[size_t(block) * 64 + size_t(3 * row)] = b0;
            ram[size_t(block) * 64 + size_t(3 * row + 1)] = b1;
            ram[size_t(block) * 64 + size_t(3 * row + 2)] = b2;
        }
    }
    // A $D017 write made while the chip stands before `cycle` of `raster`.
    void writeD017(uint8_t value, int raster, int cycle) {
        const uint8_t old = registers.d017;
        registers.d017 = value;
        unit.expandWritten(value, old, int32_t(raster) * timing.cyclesPerLine + cycle);
    }
    // Sprite `s`'s colour select at line pixel `p` of the line run last (0: nothing shown).
    uint8_t select(int s, int p) const {
        return (unit.present()[size_t(p)] >> s) & 1 ? unit.colorSelect(s)[size_t(p)] : 0;
    }

    const VicTiming& timing;
    VicRegisterFile registers;
    VicRegisterLog registerLog;
    VicTimelines timelines;
    VicSpriteUnit unit;
    std::array<uint8_t, 0x4000> ram{}; // the bank; $3FFF is the idle byte
};
