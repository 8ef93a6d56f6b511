// The chip's cycle loop and sequencer: the per-cycle plan of a line, bad lines and the display row,
// the end of a line and the bus records. Registers live in VicRegisters.cpp, sprite DMA in
// VicSprites.cpp, the fetches in VicFetch.cpp, the line renderer in VicRender.cpp (which this file
// calls after a line's last cycle, and which calls back: one class split by concern), the saved
// state in VicState*.cpp and the monitor's views in VicViews.cpp.
#include "video/Vic.h"

#include <algorithm>
#include <utility>

#include "cpu/CPU.h"
#include "diagnostics/Logger.h"
#include "diagnostics/TraceManager.h"
#include "diagnostics/TraceTimestamp.h"
#include "video/FrameSink.h"
#include "video/VicBankSource.h"
#include "video/VicTraceDetail.h"

using namespace vicTrace;

namespace {

const char* level(bool high) { return high ? "H" : "L"; }

} // namespace

const char* vicBusSlotName(VicBusSlot slot) {
    static const char* const names[] = {"None",         "CharMatrix",   "SpritePtr0",   "SpritePtr1",
                                        "SpritePtr2",   "SpritePtr3",   "SpritePtr4",   "SpritePtr5",
                                        "SpritePtr6",   "SpritePtr7",   "SpriteData0",  "SpriteData1",
                                        "SpriteData2",  "SpriteData3",  "SpriteData4",  "SpriteData5",
                                        "SpriteData6",  "SpriteData7"};
    int index = static_cast<int>(slot);
    return (index >= 0 && index < 18) ? names[index] : "Unknown";
}

// ---------------------------------------------------------------------------------------------
// Construction and tables
// ---------------------------------------------------------------------------------------------

Vic::Vic(VideoMode mode) {
    applyTiming(mode);
    resizeLineTables(false);
    rebuildBorderTables();
    busSlot = VicBusCycleInfo{};
    changes.reserve(1024);
    previousChanges.reserve(1024);
    xWrites.reserve(256);
    colorWrites.reserve(1024);
}

Vic::~Vic() = default;

void Vic::applyTiming(VideoMode mode) {
    videoMode = mode == VideoMode::NTSC ? VideoMode::NTSC : VideoMode::PAL;
    timing = &VicTiming::forMode(videoMode);
    buildCycleTables();
    buildComparePixels();
}

// The per-cycle plan of a line and the bus lines of every sprite-DMA mask depend only on the
// timing record, so the cycle loop reads them instead of re-deriving the slot rules each cycle.
void Vic::buildCycleTables() {
    const int n = timing->cyclesPerLine;
    cycleEvents_.assign(size_t(n), CycleEvents{});
    straddlingSprite_ = -1;
    for (int c = 0; c < n; ++c) {
        CycleEvents& ev = cycleEvents_[size_t(c)];
        if (c == n - 1) ev.events |= kEvLast;
        if (c < 8 && timing->spritePointerCycle[size_t(c)] == n - 1) straddlingSprite_ = int8_t(c);
        if (c == 0) ev.events |= kEvCycle0;
        if (c == 1) ev.events |= kEvLineZeroCompare;
        if (c == 13) ev.events |= kEvCycle14;
        if (c == 14) ev.events |= kEvMcBase2;
        if (c == 15) ev.events |= kEvMcBase1 | kEvPredict;
        if (c == spriteLookAheadCycle()) ev.events |= kEvPredictSprites;
        if (c == firstSpriteCheck()) ev.events |= kEvSpriteCheck1;
        if (c == firstSpriteCheck() + 1) ev.events |= kEvSpriteCheck2;
        if (c == timing->spritePointerCycle[0]) ev.events |= kEvSpriteDisplay;
        if (c == kDisplayDecisionCycle) ev.events |= kEvCycle58;
        if (c == timing->badlineWindowFirst) ev.events |= kEvLatch;
        if ((c >= timing->badlineWindowFirst - 3 && c <= timing->badlineWindowLast)) ev.badBus |= 1;
        if (c >= timing->matrixFetchFirst && c <= timing->matrixFetchLast) ev.badBus |= 2;
        if (c >= timing->refreshFirst && c < timing->refreshFirst + 5) ev.refreshAccess = int8_t(c - timing->refreshFirst);
        if (c >= timing->graphicsFetchFirst && c < timing->graphicsFetchFirst + 40)
            ev.graphicsCell = int8_t(c - timing->graphicsFetchFirst);
    }
    // Each sprite owns two cycles: the pointer in phi1 and data byte 0 in phi2 of the first, bytes 1
    // and 2 in the second. BA drops three cycles before the first stolen phi2.
    for (int i = 0; i < 8; ++i) {
        int p = timing->spritePointerCycle[i];
        CycleEvents& first = cycleEvents_[size_t(timing->wrapCycle(p))];
        first.pointerSprite = int8_t(i);
        first.slotBit = uint8_t(1 << i);
        CycleEvents& second = cycleEvents_[size_t(timing->wrapCycle(p + 1))];
        second.dataSprite = int8_t(i);
        second.dataByte = 1;
        second.slotBit = uint8_t(1 << i);
    }
    for (CycleEvents& ev : cycleEvents_) ev.plain = ev.events == 0;
    // A slot whose second cycle wraps into the next line reads its idle byte after the line is drawn.
    spriteIdleFetched_.fill(0);
    for (int i = 0; i < 8; ++i) {
        const int idleCycle = timing->spritePointerCycle[i] + 1;
        for (int c = idleCycle + 1; c < n && idleCycle < n; ++c) spriteIdleFetched_[size_t(c)] |= uint8_t(1 << i);
    }
    spriteBus_.assign(size_t(256) * size_t(n), 0);
    for (int mask = 0; mask < 256; ++mask) {
        for (int i = 0; i < 8; ++i) {
            if (!(mask & (1 << i))) continue;
            int p = timing->spritePointerCycle[i];
            for (int d = -3; d <= -1; ++d) spriteBus_[size_t(mask * n + timing->wrapCycle(p + d))] |= 1;
            for (int d = 0; d <= 1; ++d) spriteBus_[size_t(mask * n + timing->wrapCycle(p + d))] |= 3;
        }
    }
    clearCollisionSchedule(); // which also builds the cycle plan
}

// What runCycle would do in `cycle` of a line of the plan's variant, when that is no more than a fetch
// the plan can name: the same three tests runCycle makes (events, the bad-line window, a sprite's data
// slot), folded into one byte ahead of time. Line 0 never has the bad-line condition.
uint8_t Vic::planStep(int cycle, PlanVariant variant) const {
    const CycleEvents& ev = cycleEvents_[size_t(cycle)];
    const uint8_t badMask = variant == kPlanBadLine ? 3 : 0;
    const bool plain = ev.plain || (variant != kPlanLineZero && ev.events == kEvLineZeroCompare);
    if (!plain || (ev.badBus & badMask) || (ev.slotBit & dmaMask_)) return kStepGeneral;
    static_assert(kStepBaLow == 1 && kStepAecLow == 2, "the plan keeps the sprite bus bits as they are");
    uint8_t step = uint8_t(spriteBus_[size_t(dmaMask_) * timing->cyclesPerLine + size_t(cycle)] & 3);
    if (ev.pointerSprite >= 0) step = uint8_t(step | kStepPointer | ev.pointerSprite << kStepSpriteShift);
    return step;
}

void Vic::rebuildCyclePlan() {
    planMask_ = dmaMask_;
    const int n = timing->cyclesPerLine;
    for (int c = 0; c < n; ++c)
        for (int v = kPlanLine; v <= kPlanLineZero; ++v) cyclePlans_[size_t(v)][size_t(c)] = planStep(c, PlanVariant(v));
    cycleSteps_ = cyclePlans_[size_t(planVariant())];
}

// One cycle's events changed (a collision scheduled or raised there).
void Vic::setPlanStep(int cycle) {
    for (int v = kPlanLine; v <= kPlanLineZero; ++v)
        cyclePlans_[size_t(v)][size_t(cycle)] = planStep(cycle, PlanVariant(v));
    cycleSteps_[size_t(cycle)] = cyclePlans_[size_t(planVariant())][size_t(cycle)];
}

void Vic::settleCyclePlan() {
    busLow_ = uint8_t((baOut ? 0 : kStepBaLow) | (aecOut ? 0 : kStepAecLow));
    idleBank_ = size_t(rasterLine) < lineBankBase.size() ? lineBankBase[rasterLine] : 0;
    if (planMask_ != dmaMask_)
        rebuildCyclePlan();
    else
        cycleSteps_ = cyclePlans_[size_t(planVariant())];
}

void Vic::resizeLineTables(bool keep) {
    const size_t lines = timing->lines;
    auto fit = [&](auto& table, auto fill) {
        if (!keep) table.assign(lines, fill);
        else table.resize(lines, fill);
    };
    fit(lineD011, uint8_t(0));
    fit(lineD016, uint8_t(0));
    fit(lineD018, uint8_t(0));
    fit(lineBankBase, uint16_t(0));
    fit(lineVerticalBorder, uint8_t(0));
    fit(lineBorderOpenX, int16_t(0));
    fit(lineBorderCloseX, int16_t(0));
    rowSnapshots.resize(lines);
    previousRowSnapshots.resize(lines);
    pixelSnapshots.resize(lines);
    previousPixelSnapshots.resize(lines);
    seatLinePlanes(pixelSnapshots[std::min<size_t>(rasterLine, lines - 1)]); // the old buffers may be gone
}

// Recomputes every line's border log from its logged $D016; the live border state is left as it was.
void Vic::rebuildBorderTables() {
    const int lines = timing->lines;
    const bool keep = verticalBorder, keepLeft = leftBorder, keepRight = rightBorder;
    const int32_t keepOpenX = leftBorderOpenX, keepCloseX = rightBorderCloseX;
    const int32_t keepTop = topOpen, keepBottom = bottomClose;
    verticalBorder = true;
    lineVerticalBorder.resize(size_t(lines));
    lineBorderOpenX.resize(size_t(lines));
    lineBorderCloseX.resize(size_t(lines));
    for (int i = 0; i < lines; ++i) {
        updateVerticalBorder(i);
        bool csel = lineD016[size_t(i)] & 0x08;
        leftBorderOpenX = csel ? 31 : 38;
        rightBorderCloseX = csel ? 351 : 342;
        leftBorder = rightBorder = leftBorderOpenX >= rightBorderCloseX;
        lineVerticalBorder[size_t(i)] = verticalBorder;
        lineBorderOpenX[size_t(i)] = int16_t(leftBorderOpenX);
        lineBorderCloseX[size_t(i)] = int16_t(rightBorderCloseX);
    }
    verticalBorder = keep;
    leftBorder = keepLeft;
    rightBorder = keepRight;
    leftBorderOpenX = keepOpenX;
    rightBorderCloseX = keepCloseX;
    topOpen = keepTop;
    bottomClose = keepBottom;
}

// A write made before cycle c lands in the processor's phi2 of cycle c - 1 and shows from the first
// pixel of cycle c. Frame x 0 is the pixel 93 pixels after the start of cycle 0 in both standards, so
// that sprite X 24 falls on the first pixel of the 40-column window (frame x 31).
int Vic::cycleToX(int cycle) { return std::clamp(8 * cycle - 93, 0, kFrameWidth); }

int Vic::visibleRaster() const {
    // Before cycle 0 has run the processor is still in the previous line's last cycle; in line 0 the
    // counter steps one cycle late.
    const int lines = timing->lines;
    if (rasterCycle == 0) return rasterLine == 0 ? lines - 1 : rasterLine - 1;
    if (rasterCycle == 1 && rasterLine == 0) return lines - 1;
    return rasterLine;
}

// ---------------------------------------------------------------------------------------------
// The cycle loop
// ---------------------------------------------------------------------------------------------

void Vic::runCycle() {
    const int c = rasterCycle;
    const CycleEvents& ev = cycleEvents_[size_t(c)];
    if (floatingColourSlot_ >= 0) [[unlikely]] takeFloatingColour();
    if (ev.events) runCycleEvents(ev); // cycle 0 always has one

    // Bus lines: the bad-line window follows the live condition. A condition that arises after
    // cycle 11 drops BA at once but AEC only three cycles later; the matrix fetches run meanwhile.
    const bool badWindow = (ev.badBus & 1) && liveBadLine_;
    if (badWindow && badLineBaFrom_ < 0) badLineBaFrom_ = int8_t(c);
    const bool matrixCycle = (ev.badBus & 2) && liveBadLine_;
    const uint8_t spriteBits = spriteBus_[size_t(dmaMask_) * timing->cyclesPerLine + size_t(c)];
    const bool baLow = badWindow || (spriteBits & 1);
    const bool aecLow = (matrixCycle && c >= badLineBaFrom_ + 3) || (spriteBits & 2);
    const bool ba = !baLow, aec = !aecLow;
    const bool oldBa = baOut, oldAec = aecOut;
    baOut = ba;
    aecOut = aec;
    aecHigh = aec;
    busLow_ = uint8_t((baLow ? kStepBaLow : 0) | (aecLow ? kStepAecLow : 0));
    if (cpu) {
        cpu->baHigh = ba;
        cpu->aecHigh = aec;
    }
    if ((ba != oldBa || aec != oldAec) && traceManager) emitBusTrace(oldBa, oldAec);

    if (matrixCycle || ev.pointerSprite >= 0 || (ev.slotBit & dmaMask_))
        performBusAccess(ev, matrixCycle);
    else
        busValue = idleByte();

    if (++rasterCycle >= timing->cyclesPerLine) {
        rasterCycle = 0;
        renderLine(rasterLine);
    }
    if (dmaMask_ != planMask_) rebuildCyclePlan();
}

void Vic::driveBusLines() {
    refreshBusSlot();
    const bool oldBa = baOut, oldAec = aecOut;
    baOut = !busSlot.baLow;
    aecOut = !busSlot.aecLow;
    aecHigh = aecOut;
    if (cpu) {
        cpu->baHigh = baOut;
        cpu->aecHigh = aecOut;
    }
    settleCyclePlan();
    if ((baOut != oldBa || aecOut != oldAec) && traceManager) emitBusTrace(oldBa, oldAec);
}

uint16_t Vic::bankBase() const { return bankSource ? bankSource->vicBankBase() : 0; }

// The port's write lands in phi2 of the cycle the chip ran last, so the fetches from the next
// cycle's phi1 on read the new bank.
void Vic::bankLinesChanged() {
    const size_t line = rasterLine;
    if (line >= lineBankBase.size()) return;
    const uint16_t bank = bankBase();
    if (bank == lineBankBase[line]) return;
    lineBankBase[line] = bank;
    idleBank_ = bank;
    if (bankChanges_ < kBankChangesKept) {
        bankChangeCycle_[bankChanges_] = uint8_t(rasterCycle);
        bankChangeBase_[bankChanges_] = bank;
        ++bankChanges_;
    } else {
        bankChangeBase_[kBankChangesKept - 1] = bank;
    }
    watchLineFetches();
    spriteLayerChanged();
}

void Vic::frameStart() {
    previousChanges.assign(changes.begin(), changes.end());
    changes.clear();
    xWrites.clear();
    colorWrites.clear();
    d015Writes.clear();
    d01bWrites.clear();
    d01cWrites.clear();
    d01dWrites.clear();
    d018WriteLine_ = -1;
    modeChangeLine_ = cselChangeLine_ = -1;
    std::swap(rowSnapshots, previousRowSnapshots);
    std::swap(pixelSnapshots, previousPixelSnapshots);
    for (auto& s : rowSnapshots) s.valid = false;
    for (auto& s : pixelSnapshots) s.valid = false;

    firstBadlineY = -1;
    denSeenOn30 = false;
    vcBase = vmliBase = 0;
    vmliFetchIndex = 0;
    // RC keeps its count over the frame's end: it stands at 7 after the last row, so a bad line
    // started after cycle 14 of a frame's first bad line ends its row at once (VCBASE <- VC).
    displayEnabled = displayEnabledNext = badLine = badLineSampled = false;
    topOpen = bottomClose = -1;
    // The line buffer keeps its c-data over the frame's end: a row whose c-accesses start late (or
    // never come) shows, in the slots they do not reach, what the last bad line of the frame before left.
}

void Vic::lineSetup() {
    const int r = rasterLine;
    const int lines = timing->lines;
    lineD011[size_t(r)] = d011 & 0x7F;
    lineD016[size_t(r)] = d016 & 0x1F;
    lineD018[size_t(r)] = d018 & 0xFE;
    // The bank bits reach the chip's address lines straight from CIA2's port (bankLinesChanged
    // follows them within the line).
    lineBankBase[size_t(r)] = bankBase();
    lineStartBank_ = lineBankBase[size_t(r)];
    bankChanges_ = 0;
    updateVerticalBorder(r);
    displayFrom_ = int8_t(displayEnabled ? 0 : 99);
    badLineBaFrom_ = -1;
    collisionsForeseen_ = 0;
    bool csel = lineD016[size_t(r)] & 0x08;
    leftBorderOpenX = csel ? 31 : 38;
    rightBorderCloseX = csel ? 351 : 342;
    leftBorder = rightBorder = false;
    lineVerticalBorder[size_t(r)] = verticalBorder;
    lineBorderOpenX[size_t(r)] = int16_t(leftBorderOpenX);
    lineBorderCloseX[size_t(r)] = int16_t(rightBorderCloseX);
    updateMemoryPointers((r + 1) % lines);
    refreshLiveBadLine();
    watchLineFetches(true);
    if (vicTraceOn(kDetailBadline)) traceCycleEvent("cycle-0");
}

void Vic::latchNextLine() {
    const size_t next = size_t((rasterLine + 1) % timing->lines);
    lineD011[next] = d011 & 0x7F;
    lineD016[next] = d016;
    lineD018[next] = d018;
}

// The vertical border flip-flop: set when the raster reaches the bottom compare line, reset at the
// top compare line if DEN is set, checked at the start of a line (the left compare) and in its last
// cycle. It keeps its state otherwise, so moving the bottom compare away (RSEL) before it is reached
// leaves the border open through the bottom and top of the frame.
void Vic::updateVerticalBorder(int line) {
    if (line < 0 || line >= timing->lines) return;
    const bool rsel = d011 & 0x08;
    const int top = rsel ? 51 : 55;
    const int bottom = rsel ? 251 : 247;
    if (line == bottom) {
        verticalBorder = true;
        bottomClose = bottom;
    } else if (line == top && (d011 & 0x10)) {
        verticalBorder = false;
        if (topOpen < 0) topOpen = top;
    }
}

uint8_t Vic::lineLatchedD018(int raster) const {
    if (raster < 0 || raster >= timing->lines) return d018 & 0xFE;
    return lineD018[size_t(raster)] & 0xFE;
}

void Vic::updateMemoryPointers(int line) {
    if (line < 0 || line >= timing->lines) line = rasterLine;
    uint16_t b = (line >= 0 && line < timing->lines) ? lineBankBase[size_t(line)] : 0;
    uint8_t d = memoryPointersAt(line, 31, false);
    charBase = uint16_t(b + ((d >> 1) & 7) * 2048);
    matrixBase = uint16_t(b + (d >> 4) * 1024);
    bitmapBase = uint16_t(b + ((d >> 3) & 1) * 8192);
}

// ---------------------------------------------------------------------------------------------
// Bad lines and the display row
// ---------------------------------------------------------------------------------------------

// RASTER in $30-$F7 with its low bits equal to YSCROLL, in a frame whose line $30 saw DEN set.
bool Vic::badLineCondition(int raster, uint8_t d011Value) const {
    if (raster < 0 || raster >= timing->lines) return false;
    return denSeenOn30 && raster >= 48 && raster <= 247 && (d011Value & 7) == (raster & 7);
}

// The condition is evaluated in every cycle; wherever it holds the sequencer enters display state.
void Vic::refreshLiveBadLine() {
    liveBadLine_ = badLineCondition(rasterLine, d011);
    if (liveBadLine_ && !displayEnabled) {
        displayEnabled = displayEnabledNext = true;
        displayFrom_ = int8_t(std::min<int>(displayFrom_, rasterCycle));
        // The cells fetched from now on show other graphics than the look-ahead saw.
        if (rasterCycle > 15) spriteLayerChanged();
        watchLineFetches();
    }
    settleCyclePlan();
}

bool Vic::isBadLine(int raster) const {
    if (raster < 0 || raster >= timing->lines) return false;
    if (raster == rasterLine) return liveBadLine_;
    return badLineCondition(raster, lineD011[size_t(raster)]);
}

// Cycle 13: VC takes VCBASE and VMLI starts over; on a bad line RC returns to 0.
void Vic::checkBadLine() {
    const int r = rasterLine;
    badLine = badLineSampled = liveBadLine_;
    if (vicTraceOn(kDetailBadline)) traceCycleEvent("cycle-14");
    vmliBase = vcBase;
    vmliFetchIndex = 0;
    if (!liveBadLine_) return;
    if (firstBadlineY < 0) firstBadlineY = r;
    rc = 0;
    matrixLatch = VicMatrixLatch{};
    matrixLatch.valid = true;
    matrixLatch.base = vcBase;
    matrixLatch.row = vcBase / 40;
    if (traceManager && vicTraceOn(kDetailBadline)) {
        traceManager->traceVicBadline("[VIC:BADLINE] start raster=" + std::to_string(rasterLine) +
                                          " cycle=" + std::to_string(rasterCycle) + " vcBase=$" + hex(vcBase, 4) +
                                          " rc=" + std::to_string(rc) + " DEN=" + std::to_string((d011 >> 4) & 1),
                                      TraceTimestamp{cpu ? cpu->totalCycles : 0u, rasterLine,
                                                     uint16_t(rasterCycle * 8)});
    }
}

// One c-access into line-buffer slot `index`. While the processor still holds the bus (the first
// three cycles of a late bad line) the chip reads $FF and, as colour, the processor's bus: what the
// processor reads or writes in this cycle's phi2, which it does after the chip's cycle has run, so
// the nibble is taken at the start of the chip's next cycle (takeFloatingColour).
void Vic::fetchMatrix(int index, int line, bool floating) {
    if (index >= 40) return;
    const int vc = (vmliBase + index) & 0x3FF;
    uint8_t code = 0xFF, colour = uint8_t((memory ? memory->busValue() : 0xFF) & 0x0F);
    if (floating) floatingColourSlot_ = int8_t(index);
    if (!floating) {
        code = vicRead(uint16_t(vc + (d018 >> 4) * 1024), line); // the register as it stands at the fetch
        colour = memory ? uint8_t(memory->colorNibble(uint16_t(0xD800 + vc)) & 0x0F) : 0;
    }
    busValue = code;
    videoMatrixLine.codes[size_t(index)] = code;
    videoMatrixLine.colors[size_t(index)] = colour;
    if (matrixLatch.valid && matrixLatch.base == vmliBase) {
        matrixLatch.codes[size_t(index)] = code;
        matrixLatch.colors[size_t(index)] = colour;
        matrixLatch.fetched[size_t(index)] = 1;
    }
    if (traceManager && vicTraceOn(kDetailBadline)) {
        traceManager->traceVicBadline(
            "[VIC:BADLINE] fetch raster=" + std::to_string(line) + " cycle=" + std::to_string(rasterCycle) +
                " idx=" + std::to_string(index) + " vc=$" + hex(unsigned(vc), 4) + " screen=$" + hex(code, 2) +
                " color=$" + hex(colour, 2),
            TraceTimestamp{cpu ? cpu->totalCycles : 0u, rasterLine, uint16_t(rasterCycle * 8)});
    }
}

void Vic::takeFloatingColour() {
    const size_t slot = size_t(floatingColourSlot_);
    floatingColourSlot_ = -1;
    const uint8_t colour = uint8_t((memory ? memory->busValue() : 0xFF) & 0x0F);
    videoMatrixLine.colors[slot] = colour;
    if (matrixLatch.valid && matrixLatch.fetched[slot]) matrixLatch.colors[slot] = colour;
}

// Cycle 57: the line's g-accesses are over, so what they used is kept for the renderer. RC == 7
// ends the row (idle, VCBASE <- VC) unless a bad line keeps display state; display state counts RC on.
void Vic::decideDisplay() {
    if (vicTraceOn(kDetailBadline)) traceCycleEvent("cycle-58");
    renderCellFrom_ = uint8_t(displayCellFrom());
    renderVc_ = vmliBase;
    renderRc_ = rc;
    const uint16_t vc = uint16_t((vmliBase + 40 - renderCellFrom_) & 0x3FF);
    if (rc == 7) {
        vcBase = vc;
        displayEnabled = liveBadLine_;
    }
    if (displayEnabled) rc = uint8_t((rc + 1) & 7);
    displayEnabledNext = displayEnabled;
}

// ---------------------------------------------------------------------------------------------
// End of a line
// ---------------------------------------------------------------------------------------------

void Vic::renderLine(int line) {
    const bool inRange = line >= 0 && line < timing->lines;
    buildLineTimelines(line);
    if (straddlingSprite_ < 0) {
        runSpriteLine(line, true);
    } else {
        // The drawing sees the straddling slot as its register loaded it, then the fetch goes on.
        VicSpriteUnit& s = sprites[size_t(straddlingSprite_)];
        std::swap(s.slotDma, s.carriedDma);
        std::swap(s.fetchedBytes, s.carriedBytes);
        runSpriteLine(line, true);
        std::swap(s.slotDma, s.carriedDma);
        std::swap(s.fetchedBytes, s.carriedBytes);
    }
    spriteCollisionFrom_ = (collisionsForeseen_ & kForeseeSprites) ? spriteDisplayAt_ : 0;
    backgroundCollisionFrom_ = (collisionsForeseen_ & kForeseeBackground) ? spriteDisplayAt_ : 0;
    findSpriteSpriteCollisions(line, spriteCollisionFrom_, 8 * timing->cyclesPerLine);
    backgroundForeseen_ = false;
    if (inRange) {
        drawIntoSnapshot(line);
        VicRowSnapshot& row = rowSnapshots[size_t(line)];
        row.valid = true;
        row.raster = line;
        row.firstBadlineY = firstBadlineY;
        row.rc = rc;
        row.vcBase = vcBase;
        row.vmliBase = vmliBase;
        row.vmliFetchIndex = vmliFetchIndex;
        row.displayEnabled = displayEnabled;
        row.displayEnabledNext = displayEnabledNext;
        row.badLine = badLine;
        row.badLineSampled = badLineSampled;
        row.d011 = lineD011[size_t(line)] & 0x7F;
        row.d016 = lineD016[size_t(line)] & 0x1F;
        row.d018 = lineD018[size_t(line)] & 0xFE;
    }
    keptCells_ = 0;
    keptIdleSprites_ = 0;
    endSpriteLine();
    if (line + 1 >= timing->lines) finishFrame();
    badLineSampled = false;
    rasterLine = uint16_t((line + 1) % timing->lines);
    if (traceManager) {
        traceManager->traceVicRaster(uint16_t(line), uint16_t(rasterCycle * 8), (irqPending & 1) != 0, d011,
                                     uint8_t(rasterCompare & 0xFF),
                                     TraceTimestamp{cpu ? cpu->totalCycles : 0u, uint16_t(line),
                                                    uint16_t(rasterCycle * 8)});
    }
}

void Vic::finishFrame() {
    frameReady = 1;
    if (!frameSink) return;
    const int first = timing->lines - timing->firstDisplayLine + 32;
    for (int row = first; row <= timing->displayHeight + 63; ++row) frameSink->fillLine(row, colors[0], 0, 0);
}

// ---------------------------------------------------------------------------------------------
// Bus slot records (monitor and state rebuild)
// ---------------------------------------------------------------------------------------------

// Owner, bus flags, fetch kind and sprite of one position; the matrix column and the event markers
// are left to busCycleInfo. `currentLineBad` is the bad-line verdict that gives the line now running
// its c-access owners.
VicBusCycleInfo Vic::busSlotRecord(int r, int c, bool currentLineBad) const {
    VicBusCycleInfo info;
    const int n = timing->cyclesPerLine;
    if (r < 0 || r >= timing->lines || c < 0 || c >= n) return info;

    const bool current = r == rasterLine;
    const bool liveBad = current ? badLineCondition(r, d011) : badLineCondition(r, lineD011[size_t(r)]);
    const bool ownerBad = current ? currentLineBad : liveBad;

    auto eq = [&](int a, int b) { return timing->wrapCycle(a) == timing->wrapCycle(b); };
    if (ownerBad && c >= timing->matrixFetchFirst && c <= timing->matrixFetchLast) {
        info.owner = VicBusSlot::CharMatrix;
    } else {
        for (int i = 0; i < 8; ++i) {
            const int p = timing->spritePointerCycle[i];
            if (eq(c, p)) {
                info.owner = VicBusSlot(int(VicBusSlot::SpritePtr0) + i);
                break;
            }
            const bool dma = sprites[size_t(i)].dma;
            if (dma && eq(c, p + 1)) {
                info.owner = VicBusSlot(int(VicBusSlot::SpriteData0) + i);
                break;
            }
        }
    }
    const int bwf = timing->badlineWindowFirst;
    info.badlineWarning = liveBad && c >= bwf - 3 && c <= bwf - 1;
    info.badlineHold = liveBad && c >= bwf && c <= timing->badlineWindowLast;
    info.badlineSteal = liveBad && info.owner == VicBusSlot::CharMatrix;
    for (int i = 0; i < 8; ++i) {
        if (!sprites[size_t(i)].dma) continue;
        const int p = timing->spritePointerCycle[i];
        if (eq(c, p - 3) || eq(c, p - 2) || eq(c, p - 1)) info.spriteWarning = true;
        if (eq(c, p) || eq(c, p + 1)) info.spriteSteal = true;
    }
    info.spriteAecSteal = info.spriteSteal;
    info.refresh = cycleEvents_[size_t(c)].refreshAccess >= 0;
    info.baLow = info.badlineWarning || info.badlineHold || info.spriteWarning || info.spriteSteal;
    info.aecLow = info.badlineSteal || info.spriteAecSteal;
    info.lastCycle = c == n - 1;

    const int slot = int(info.owner);
    if (slot >= int(VicBusSlot::SpriteData0)) {
        const int i = slot - int(VicBusSlot::SpriteData0);
        info.spriteIndex = i;
        // The byte counter of the cycle's first access: bytes 1 and 2 of the row here, byte 0 in
        // the pointer cycle's phi2.
        info.spriteByte = (sprites[size_t(i)].mcBase + cycleEvents_[size_t(c)].dataByte) & 0x3F;
        info.fetchKind = VicFetchKind::SPRITEDATA;
    } else if (slot >= int(VicBusSlot::SpritePtr0)) {
        const int i = slot - int(VicBusSlot::SpritePtr0);
        info.spriteIndex = i;
        if (sprites[size_t(i)].dma) info.spriteByte = sprites[size_t(i)].mcBase;
        info.fetchKind = sprites[size_t(i)].dma ? VicFetchKind::SPRITEPTR
                                                : (info.refresh ? VicFetchKind::REFRESH
                                                                : (info.baLow || info.aecLow ? VicFetchKind::IDLE
                                                                                             : VicFetchKind::CPU));
    } else if (info.owner == VicBusSlot::CharMatrix) {
        info.fetchKind = VicFetchKind::BADLINE;
    } else {
        info.fetchKind = info.refresh ? VicFetchKind::REFRESH
                                      : (info.baLow || info.aecLow ? VicFetchKind::IDLE : VicFetchKind::CPU);
    }
    return info;
}

// ---------------------------------------------------------------------------------------------
// Traces and log
// ---------------------------------------------------------------------------------------------

void Vic::vicLog(const std::string& text) const {
    if (logger) logger->log(LogLevel::INFO, text);
}

void Vic::traceCycleEvent(const char* event) {
    if (!vicTraceOn(kDetailBadline)) return;
    const int row = (displayEnabled ? vmliBase : vcBase) / 40;
    traceManager->traceVicBadline(std::string("[VIC:CYCLE] ") + event + " raster=" + std::to_string(rasterLine) +
                                      " cycle=" + std::to_string(rasterCycle) + " vcBase=$" + hex(vcBase, 4) +
                                      " rc=" + std::to_string(rc) + " bad=" + std::to_string(badLine) +
                                      " disp=" + std::to_string(displayEnabled) +
                                      " DEN=" + std::to_string((d011 >> 4) & 1) + " row=" + std::to_string(row),
                                  TraceTimestamp{cpu ? cpu->totalCycles : 0u, rasterLine, uint16_t(rasterCycle * 8)});
}

void Vic::traceSprite(int sprite, const char* phase, int byteIndex) {
    if (!vicTraceOn(kDetailSprite)) return;
    const VicSpriteUnit& s = sprites[size_t(sprite)];
    std::string text = "[VIC:SPR] s=" + std::to_string(sprite) + " phase=" + phase + " ras=$" + hex(rasterLine, 3) +
                       " cyc=$" + hex(unsigned(rasterCycle), 2) + " dot=" + std::to_string(rasterCycle * 8) +
                       " slot=$" + hex(unsigned(timing->spritePointerCycle[sprite]), 2) +
                       " dma=" + std::to_string(s.dma) + " rowlat=" + std::to_string(s.rowDataLatched) +
                       " yexp=" + std::to_string(s.yExpand) + " mc=" + std::to_string(s.mc) +
                       " mcbase=" + std::to_string(s.mcBase) + " row=" + std::to_string(s.currentRow) + " ptr=$" +
                       hex(s.pointer, 2) + " base=$" + hex(s.dataBase, 4);
    if (byteIndex >= 0) text += " byte=" + std::to_string(byteIndex);
    text += " f0=$" + hex(s.fetchedBytes[0], 2) + " f1=$" + hex(s.fetchedBytes[1], 2) + " f2=$" +
            hex(s.fetchedBytes[2], 2);
    traceManager->traceVicSprite(text, TraceTimestamp{cpu ? cpu->totalCycles : 0u, rasterLine,
                                                      uint16_t(rasterCycle * 8)});
}

void Vic::emitBusTrace(bool oldBa, bool oldAec) {
    if (!vicTraceOn(kDetailBus)) return;
    const VicBusCycleInfo info = busCycleInfo(rasterLine, rasterCycle);
    const char* reason = info.badlineSteal     ? "badline-steal"
                         : info.badlineWarning ? "badline-warn"
                         : info.spriteSteal    ? "sprite-steal"
                         : info.spriteWarning  ? "sprite-warn"
                         : info.refresh        ? "refresh"
                                               : "none";
    traceManager->traceVicBus(std::string("[VIC:BUS] reason=") + reason + " bad=" + std::to_string(badLineSampled) +
                                  " BA " + level(oldBa) + "->" + level(baOut) + " AEC " + level(oldAec) + "->" +
                                  level(aecOut) + " balow=" + std::to_string(!baOut) +
                                  " aeclow=" + std::to_string(!aecOut),
                              TraceTimestamp{cpu ? cpu->totalCycles : 0u, rasterLine, uint16_t(rasterCycle * 8)});
}
