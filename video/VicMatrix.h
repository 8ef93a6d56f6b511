#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

struct VicRuntimeChunk;

// The matrix row as fetched on its bad line.
struct VicMatrixLatch {
    bool valid = false;
    uint16_t base = 0;
    int32_t row = -1;
    std::array<uint8_t, 40> codes{};
    std::array<uint8_t, 40> colors{};
    std::array<uint8_t, 40> fetched{};
};

// The line buffer: the 40 c-data (matrix byte and colour nibble) the c-accesses of a bad line fill.
struct VicVideoMatrixLine {
    std::array<uint8_t, 40> codes{};
    std::array<uint8_t, 40> colors{};
};

// The counters of the video matrix and the display state, as the monitor shows them.
struct VicRowCounters {
    uint16_t vcBase = 0;
    uint16_t vmliBase = 0; // VC at the row start (cycle 13); the line buffer's slot 0 is its cell
    uint8_t vmliFetchIndex = 0;
    uint8_t rc = 0;
    bool displayEnabled = false;
    bool displayEnabledNext = false;
    bool badLine = false;
    bool badLineSampled = false; // the bad-line condition held in cycle 13
    bool denSeenOn30 = false;    // DEN was set in line $30: the frame has bad lines
    int32_t firstBadlineY = -1;
};

// The video matrix unit: the bad-line condition, display and idle state, the row counters (VC,
// VCBASE, RC, VMLI) and the line buffer its c-accesses fill. The Vic makes the accesses and hands the
// bytes in; the graphics sequencer reads the buffer and the counters the line's g-accesses used.
class VicMatrix {
public:
    // The idle fetch of the cycle that follows a write making a bad line in idle state comes from
    // $38FF on the 6569 and 6567R8 (see idleSwitchCell).
    static constexpr uint16_t kIdleSwitchAddress = 0x38FF;

    void reset();
    // The frame's fetch state belongs to the old standard's line timing, so it starts over.
    void restartFetch();
    // Line 0: the counters start over. RC keeps its count over the frame's end: it stands at 7 after
    // the last row, so a bad line started after cycle 14 of a frame's first bad line ends its row at
    // once (VCBASE <- VC). The line buffer keeps its c-data too: a row whose c-accesses start late (or
    // never come) shows, in the slots they do not reach, what the last bad line of the frame before left.
    void frameStart();
    // Line $30: DEN set in any of its cycles enables the frame's bad lines.
    void sampleDen(bool den) { counters_.denSeenOn30 = den; }
    void denSet() { counters_.denSeenOn30 = true; }
    // Cycle 0 of a line.
    void startLine() {
        displayFrom_ = int8_t(counters_.displayEnabled ? 0 : 99);
        badLineBaFrom_ = -1;
    }

    // --- the bad-line condition ---
    // RASTER in $30-$F7 with its low bits equal to YSCROLL, in a frame whose line $30 saw DEN set.
    bool condition(int raster, int lines, uint8_t d011) const {
        if (raster < 0 || raster >= lines) return false;
        return counters_.denSeenOn30 && raster >= 48 && raster <= 247 && (d011 & 7) == (raster & 7);
    }
    // The condition is evaluated in every cycle; wherever it holds the sequencer enters display state.
    // True when it did so now.
    bool refresh(int raster, int lines, uint8_t d011, int cycle) {
        liveBadLine_ = condition(raster, lines, d011);
        if (!liveBadLine_ || counters_.displayEnabled) return false;
        counters_.displayEnabled = counters_.displayEnabledNext = true;
        displayFrom_ = int8_t(std::min<int>(displayFrom_, cycle));
        return true;
    }
    bool liveBadLine() const { return liveBadLine_; }
    // Cycle 13: the bad-line condition is sampled; then (startRow) VC takes VCBASE and VMLI starts
    // over, and on a bad line RC returns to 0.
    void sampleBadLine() { counters_.badLine = counters_.badLineSampled = liveBadLine_; }
    void startRow(int raster);
    // After the line's last cycle.
    void lineEnded() { counters_.badLineSampled = false; }
    // Cycle 57: the line's g-accesses are over, so what they used is kept for the renderer. RC == 7
    // ends the row (idle, VCBASE <- VC) unless a bad line keeps display state; display state counts
    // RC on. `g` is the cycle of the first g-access.
    void decideDisplay(int g);
    // The counters the g-accesses use now, kept for a render of the line before cycle 57.
    void keepRenderCounters(int g) {
        renderCellFrom_ = uint8_t(displayCellFrom(g));
        renderVc_ = counters_.vmliBase;
        renderRc_ = counters_.rc;
    }

    // --- the bad line's bus ---
    // A condition that arises after cycle 11 drops BA at once but AEC only three cycles later; the
    // matrix fetches run meanwhile, reading $FF and the processor's bus as colour.
    void badWindowAt(int cycle) {
        if (badLineBaFrom_ < 0) badLineBaFrom_ = int8_t(cycle);
    }
    bool processorHoldsBus(int cycle) const { return cycle < badLineBaFrom_ + 3; }

    // --- c-accesses ---
    // The line-buffer slot the c-access of `cycle` stores at: VMLI, which the g-accesses made in
    // display state so far have counted.
    int accessSlot(int cycle, int g) const { return std::clamp(cycle - g - displayCellFrom(g) + 1, 0, 63); }
    // One c-access into slot `index` (below 40). One made while the processor held the bus takes its
    // colour later (takeFloatingColour).
    void store(int index, uint8_t code, uint8_t colour, bool floating) {
        if (floating) floatingColourSlot_ = int8_t(index);
        line_.codes[size_t(index)] = code;
        line_.colors[size_t(index)] = colour;
        if (latch_.valid && latch_.base == counters_.vmliBase) {
            latch_.codes[size_t(index)] = code;
            latch_.colors[size_t(index)] = colour;
            latch_.fetched[size_t(index)] = 1;
        }
    }
    void setFetchIndex(int index) { counters_.vmliFetchIndex = uint8_t(index); }
    // The colour of a c-access made while the processor held the bus is the processor's bus of that
    // cycle: what it reads or writes in its phi2, after the chip's cycle has run, so the nibble is
    // taken at the start of the chip's next cycle.
    bool colourPending() const { return floatingColourSlot_ >= 0; }
    void takeFloatingColour(uint8_t colour);

    // --- the cells of the line ---
    // The first cell whose g-access the line makes in display state (40: none so far): the cells
    // after the switch cell, or all of them when display state held before the first g-access. The
    // c-access of a cycle fills the line buffer slot the next cycle's g-access shows.
    int displayCellFrom(int g) const {
        if (!counters_.displayEnabled) return 40;
        return std::clamp(displayFrom_ - g + (displayFrom_ >= g ? 1 : 0), 0, 40);
    }
    // The cell whose g-access comes in the half-cycle after the write that made a bad line in idle
    // state (-1: none this line): the sequencer is still switching, so neither VC nor VMLI counts it.
    int idleSwitchCell(int g) const { return displayFrom_ >= g && displayFrom_ < g + 40 ? displayFrom_ - g : -1; }
    // What the line's g-accesses used, kept at cycle 57 (or by keepRenderCounters): the first cell in
    // display state (40: idle), VC and RC.
    int renderCellFrom() const { return renderCellFrom_; }
    uint16_t renderVc() const { return renderVc_; }
    uint8_t renderRc() const { return renderRc_; }

    const VicRowCounters& counters() const { return counters_; }
    const VicVideoMatrixLine& line() const { return line_; }
    const VicMatrixLatch& latch() const { return latch_; }
    // The row's own copy dropped: only the line buffer holds the row.
    void dropLatch() { latch_.valid = false; }

    void save(VicRuntimeChunk& chunk) const;
    void load(const VicRuntimeChunk& chunk, int lines);

private:
    VicRowCounters counters_;
    VicVideoMatrixLine line_;
    VicMatrixLatch latch_;
    bool liveBadLine_ = false;
    // Display state of the line: the first cycle in display state (99: idle all line), the first
    // cycle of the bad-line BA window (-1: none; AEC follows three cycles later).
    int8_t displayFrom_ = 99;
    int8_t badLineBaFrom_ = -1;
    // The line-buffer slot of a c-access made while the processor held the bus (-1: none).
    int8_t floatingColourSlot_ = -1;
    uint8_t renderCellFrom_ = 40;
    uint16_t renderVc_ = 0;
    uint8_t renderRc_ = 0;
};
