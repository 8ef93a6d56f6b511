// The chip's cycle loop: the events, bus lines and accesses of each cycle, the start and end of a
// line, and the drawing of a finished line by the units. Which events a cycle runs comes from
// VicCycleEvents.h, the accesses of a cycle from VicFetch, the registers from
// VicRegisterAccess.cpp; the saved state lives in VicState.cpp and VicStateLoad.cpp.
#include "video/Vic.h"

#include <bit>

#include "diagnostics/TraceManager.h"
#include "video/FrameSink.h"
#include "video/VicBankSource.h"
#include "video/VicLightPenSource.h"
#include "video/VicBusRecord.h"
#include "video/VicCycleEvents.h"
#include "video/VicFetch.h"
#include "video/VicStateLoader.h"
#include "video/VicTrace.h"
#include "video/VicTraceDetail.h"

using namespace vicTrace;

namespace {
// A trigger held back until the light-pen latch re-arms (the processor's write in phi2 is seen in the
// next phi1) is taken 2 pixels before the start of the re-arming cycle's successor.
constexpr int kRearmX = 2 * 8 - 2;
} // namespace

Vic::Vic(VideoMode mode) { applyTiming(mode, false); }

Vic::~Vic() = default;

void Vic::applyTiming(VideoMode mode, bool keepTables) {
    videoMode = mode == VideoMode::NTSC ? VideoMode::NTSC : VideoMode::PAL;
    timing = &VicTiming::forMode(videoMode);
    plan.build(*timing);
    sprites.setTiming(*timing);
    collisions.setTiming(*timing);
    VicForesight(*this).clear(); // which also builds the line's plan
    const size_t lines = timing->lines;
    registerLog.fitLines(lines, keepTables);
    bus.fitLines(lines, keepTables);
    border.fitLines(lines, keepTables);
    output.fitLines(lines, rasterLine);
    if (!keepTables) border.rebuildTables(timing->lines, registerLog, registers.d011);
}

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
    const VicCyclePlan::Cycle& ev = plan.at(c);
    if (matrix.colourPending()) [[unlikely]]
        matrix.takeFloatingColour(uint8_t((memory ? memory->busValue() : 0xFF) & 0x0F));
    if (ev.events) runCycleEvents(ev); // cycle 0 always has one

    // Bus lines: the bad-line window follows the live condition (the matrix unit times its AEC); the
    // sprite slots hold theirs as the plan says.
    const bool liveBad = matrix.liveBadLine();
    const bool badWindow = (ev.badBus & 1) && liveBad;
    if (badWindow) matrix.badWindowAt(c);
    const bool matrixCycle = (ev.badBus & 2) && liveBad;
    const uint8_t dmaMask = sprites.dmaMask();
    const uint8_t spriteBits = plan.spriteBus(dmaMask, c);
    const bool baLow = badWindow || (spriteBits & 1);
    const bool aecLow = (matrixCycle && !matrix.processorHoldsBus(c)) || (spriteBits & 2);
    const bool ba = !baLow, aec = !aecLow;
    const bool oldBa = baOut, oldAec = aecOut;
    baOut = ba;
    aecOut = aec;
    aecHigh = aec;
    busLow_ = uint8_t((baLow ? VicCyclePlan::kStepBaLow : 0) | (aecLow ? VicCyclePlan::kStepAecLow : 0));
    if (cpu) {
        cpu->baHigh = ba;
        cpu->aecHigh = aec;
    }
    if ((ba != oldBa || aec != oldAec) && on(traceManager, kDetailBus)) [[unlikely]]
        VicTrace(*this).busLines(oldBa, oldAec);

    if (matrixCycle || ev.pointerSprite >= 0 || (ev.slotBit & dmaMask))
        VicFetch::cycle(*this, ev, matrixCycle);
    else
        busValue = bus.idleByte(memory);

    if (++rasterCycle >= timing->cyclesPerLine) {
        rasterCycle = 0;
        endLine(rasterLine);
    }
    if (!plan.builtFor(sprites.dmaMask()))
        plan.rebuild(sprites.dmaMask(), VicCyclePlan::variantOf(rasterLine, matrix.liveBadLine()));
}

// The events run in the plan's order; the line's first two cycles have their own (startLine).
void Vic::runCycleEvents(const VicCyclePlan::Cycle& ev) {
    const int c = rasterCycle;
    const uint16_t events = VicCycleEvents::of(ev, c, *timing);
    if (events & (VicCyclePlan::kEvCycle0 | VicCyclePlan::kEvLineZeroOnly)) [[unlikely]]
        return startLine(events);
    if (events & VicCyclePlan::kEvCycle14) {
        matrix.sampleBadLine();
        if (on(traceManager, kDetailBadline)) VicTrace(*this).cycleEvent("cycle-14");
        matrix.startRow(rasterLine);
        if (matrix.liveBadLine() && on(traceManager, kDetailBadline)) VicTrace(*this).badLineStart();
    }
    if (events & (VicCyclePlan::kEvMcBase2 | VicCyclePlan::kEvMcBase1)) {
        const uint8_t stopped = sprites.stepBase((events & VicCyclePlan::kEvMcBase2) ? 2 : 1, registers.d017);
        if (stopped && on(traceManager, kDetailSprite)) VicTrace(*this).sprites(stopped, "dma-stop");
    }
    if (events & VicCyclePlan::kEvPredictSprites) VicForesight(*this).predict(false, VicCollisions::kForeseeSprites);
    if (events & VicCyclePlan::kEvPredict) VicForesight(*this).predict(false, VicCollisions::kForeseeBackground);
    // A look-ahead just made may have scheduled a collision for this very cycle.
    if (ev.events & VicCyclePlan::kEvCollision) {
        plan.collisionApplied(c, sprites.dmaMask(), VicCyclePlan::variantOf(rasterLine, matrix.liveBadLine()));
        collisions.apply(c, rasterLine, loggingEnabled ? logger : nullptr);
        const uint8_t raised = collisions.takeInterrupts();
        raiseInterrupt(raised & VicInterrupts::kSpriteSprite);
        raiseInterrupt(raised & VicInterrupts::kSpriteBackground);
    }
    if (events & (VicCyclePlan::kEvSpriteCheck1 | VicCyclePlan::kEvSpriteCheck2)) {
        const bool first = events & VicCyclePlan::kEvSpriteCheck1;
        if (on(traceManager, kDetailSprite) && on(traceManager, kDetailEvent))
            for (int i = 0; i < 8; ++i) VicTrace(*this).spriteStartCheck(i);
        const int32_t now = int32_t(rasterLine) * timing->cyclesPerLine + c;
        const uint8_t started = sprites.checkDma(first, registers, rasterLine, c, now);
        if (started && on(traceManager, kDetailSprite))
            for (unsigned left = started; left; left &= left - 1) VicTrace(*this).spriteDmaStart(std::countr_zero(left));
    }
    if (events & VicCyclePlan::kEvSpriteDisplay) sprites.loadCounters(rasterLine, registers, c);
    if (events & VicCyclePlan::kEvCycle58) {
        if (on(traceManager, kDetailBadline)) VicTrace(*this).cycleEvent("cycle-58");
        matrix.decideDisplay(timing->graphicsFetchFirst);
    }
    if (events & VicCyclePlan::kEvLatch) registerLog.latchNextLine((rasterLine + 1) % timing->lines, registers);
    if (events & VicCyclePlan::kEvLast) {
        sprites.carryStraddlingSlot();
        border.updateVertical(rasterLine, timing->lines, registers.d011);
    }
}

void Vic::settleCyclePlan() {
    busLow_ = uint8_t((baOut ? 0 : VicCyclePlan::kStepBaLow) | (aecOut ? 0 : VicCyclePlan::kStepAecLow));
    bus.settleIdleBank(rasterLine);
    plan.settle(sprites.dmaMask(), VicCyclePlan::variantOf(rasterLine, matrix.liveBadLine()));
}

void Vic::refreshLiveBadLine() {
    if (matrix.refresh(rasterLine, timing->lines, registers.d011, rasterCycle)) {
        // The cells fetched from now on show other graphics than the look-ahead saw.
        if (rasterCycle > 15) VicForesight(*this).layerChanged();
        VicForesight(*this).watch();
    }
    settleCyclePlan();
}

// ---------------------------------------------------------------------------------------------
// Frame and line
// ---------------------------------------------------------------------------------------------

// Cycle 0 starts the frame (line 0) and the line: it latches the registers and the bank (the bank
// bits reach the chip's address lines straight from CIA2's port; bankLinesChanged follows them within
// the line), the vertical border flip-flop and the border compares are set for it, and the raster
// compare is made. Line 0 makes its compare in cycle 1, where the light-pen latch re-arms.
void Vic::startLine(uint16_t events) {
    const int r = rasterLine;
    const int lines = timing->lines;
    if (events & VicCyclePlan::kEvCycle0) {
        if (r == 0) {
            registerLog.frameStart();
            output.frameStart();
            matrix.frameStart();
            border.frameStart();
        }
        if (r == 48) matrix.sampleDen((registers.d011 & 0x10) != 0);
        registerLog.latchLine(r, registers);
        bus.startLine(r, vicBankOf(bankSource));
        border.updateVertical(r, lines, registers.d011);
        matrix.startLine();
        collisions.startLine();
        border.startLine(r, registerLog.latchedD016(r));
        const int next = (r + 1) % lines;
        bus.updatePointers(bus.lineBank(next), registerLog.d018At(next, 31, false, registerLog.latchedD018(next)));
        refreshLiveBadLine();
        VicForesight(*this).watch(true);
        if (on(traceManager, kDetailBadline)) VicTrace(*this).cycleEvent("cycle-0");
        // The compare for line L is made in the cycle in which the counter steps to L, while $D012
        // still reads the line before: the chip's last cycle of that line, which is how the sample is
        // recorded.
        if (r != 0) {
            compareRaster(interrupts.lineStartTarget(frameCycle()), r, "normal-sample");
            interrupts.recordSampleAt(r - 1, timing->cyclesPerLine - 1);
        }
    }
    if (r != 0) return;
    if (events & VicCyclePlan::kEvLineZeroCompare) {
        compareRaster(interrupts.lineStartTarget(frameCycle()), 0, "normal-sample");
        interrupts.recordSampleAt(lines - 1, timing->cyclesPerLine - 1);
    }
    // An input still (or already) low as the light-pen latch re-arms triggers at once, so one held
    // down across the frame's end counts for the new frame.
    if (events & VicCyclePlan::kEvLightPenRearm) {
        if (lightPenSource) lightPenSource->updateLightPen();
        if (lightPen.rearm(uint8_t(((timing->rasterX(0) + kRearmX) >> 1) & 0xFF))) raiseInterrupt(VicInterrupts::kLightPen);
    }
}

void Vic::endLine(int line) {
    timelines.build(registerLog, line, timing->lines, registers);
    // The drawing sees the slot that straddles the line's end as its register loaded it, then the
    // fetch goes on.
    sprites.swapStraddlingSlot();
    const uint8_t began = sprites.runLine(VicSpriteLineInput{timelines.spriteLines(), registerLog.lineXWrites(line),
                                                             registers.spriteX, registers.d010,
                                                             bus.idleFetch(memory, line)},
                                          true);
    sprites.swapStraddlingSlot();
    if (began && on(traceManager, kDetailSprite)) VicTrace(*this).sprites(began, "display-begin");
    // Collisions left of the display event were raised in their cycles by the look-ahead.
    collisions.drawFrom(sprites.displayAt());
    collisions.collideSprites(sprites, line, collisions.drawnFrom(VicCollisions::SpriteSprite), 8 * timing->cyclesPerLine,
                              rasterCycle,
                              loggingEnabled ? logger : nullptr);
    collisions.lineDrawn();
    if (line >= 0 && line < timing->lines) {
        drawLine(line);
        const VicRowCounters& c = matrix.counters();
        output.keepRow(VicRowSnapshot{true, line, c.firstBadlineY, c.rc, c.vcBase, c.vmliBase, c.vmliFetchIndex,
                                      c.displayEnabled, c.displayEnabledNext, c.badLine, c.badLineSampled,
                                      uint8_t(registerLog.latchedD011(line) & 0x7F),
                                      uint8_t(registerLog.latchedD016(line) & 0x1F),
                                      uint8_t(registerLog.latchedD018(line) & 0xFE)});
    }
    if (const uint8_t raised = collisions.takeInterrupts()) [[unlikely]] {
        raiseInterrupt(raised & VicInterrupts::kSpriteSprite);
        raiseInterrupt(raised & VicInterrupts::kSpriteBackground);
    }
    graphics.clearKept();
    sprites.clearKept();
    const bool traceSprites = sprites.dmaMask() && on(traceManager, kDetailSprite);
    if (traceSprites) VicTrace(*this).sprites(sprites.dmaMask(), "eol-before");
    sprites.endLine();
    if (traceSprites) VicTrace(*this).sprites(sprites.dmaMask(), "eol-after");
    if (line + 1 >= timing->lines) {
        frameReady = 1;
        VicOutput::finishFrame(frameSink, *timing, registers.colors[0]);
    }
    matrix.lineEnded();
    rasterLine = uint16_t((line + 1) % timing->lines);
    if (on(traceManager, kDetailRaster)) VicTrace(*this).lineFinished(line);
}

// The line is drawn into its snapshot's planes; a chip without a frame sink draws nothing, and its
// snapshot keeps the planes as the last drawing left them.
void Vic::drawLine(int line) {
    const bool drawn = frameSink && memory;
    if (drawn) {
        output.seat(line);
        // A vertical-border line whose main flip-flop is set at its start shows border all along.
        const bool closedAtStart = border.closedAtStart();
        const bool verticalBorderLine = border.verticalAt(line) && closedAtStart;
        border.lineDrawn(border.layOut(line, timing->lines, registerLog.latchedD016(line),
                                       registerLog.cselChangedOn(line), registerLog.lineChanges(line),
                                       output.borderMask()));
        VicGraphicsLine in = graphicsLine(line, false);
        in.modeVaries = !in.verticalBorder && timelines.buildModeLine(registerLog, line);
        const VicGraphicsPlanes planes = output.graphicsPlanes();
        graphics.render(in, planes);
        const VicOutputLine mix{line, line - timing->firstDisplayLine + 32, timelines, registers.colors, sprites,
                                closedAtStart, verticalBorderLine};
        if (output.compose(mix, *frameSink))
            collisions.collideBackground(sprites.present(), planes.foreground.data(), line,
                                         std::max(collisions.drawnFrom(VicCollisions::SpriteBackground) - kFramePixel, 0), kFrameWidth, rasterCycle,
                                         loggingEnabled ? logger : nullptr);
    }
    output.keepLine(line, drawn, sprites.present());
}

VicGraphicsLine Vic::graphicsLine(int line, bool predicting) {
    return VicGraphicsLine{line,   timing->lines, timing->graphicsFetchFirst, registerLog, timelines,
                           matrix, bus,           memory,                     registers,   border.verticalAt(line),
                           false,  predicting,    busValue};
}

// ---------------------------------------------------------------------------------------------
// The bank lines
// ---------------------------------------------------------------------------------------------

// The port's write lands in phi2 of the cycle the chip ran last, so the fetches from the next
// cycle's phi1 on read the new bank.
void Vic::bankLinesChanged() {
    if (!bus.bankChanged(rasterLine, rasterCycle, vicBankOf(bankSource))) return;
    VicForesight(*this).watch();
    VicForesight(*this).layerChanged();
}

// ---------------------------------------------------------------------------------------------
// The chip's accesses
// ---------------------------------------------------------------------------------------------

// Nothing drives the bus in a phi2 that reads open I/O space, so the processor reads what the chip
// fetched half a cycle before: in the cycle the chip ran last, which before the line's cycle 0 has run
// is the previous line's last cycle.
uint8_t Vic::phi1Data() const {
    if (!memory) return 0xFF;
    const int n = timing->cyclesPerLine;
    int line = rasterLine, c = rasterCycle - 1;
    if (c < 0) {
        c += n;
        line = line == 0 ? timing->lines - 1 : line - 1;
    }
    const VicCyclePlan::Cycle& ev = plan.at(c);
    if (ev.pointerSprite >= 0) return sprites.sprite(ev.pointerSprite).pointer;
    if (ev.dataSprite >= 0 && sprites.sprite(ev.dataSprite).dma) return sprites.sprite(ev.dataSprite).fetchedBytes[1];
    // Line 0 starts the refresh counter at $FF; each of the five r-accesses of a line counts it down.
    if (ev.refreshAccess >= 0) return bus.read(memory, uint16_t(0x3F00 | uint8_t(0xFF - 5 * line - ev.refreshAccess)), line);
    if (ev.graphicsCell >= 0)
        return bus.read(memory,
                        VicGraphics::fetchAddress(ev.graphicsCell, matrix, timing->graphicsFetchFirst, registers.d011,
                                                  registers.d018),
                        line);
    return bus.read(memory, 0x3FFF, line);
}
