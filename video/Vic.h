#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cpu/CPU.h"
#include "cpu/IVideoPosition.h"
#include "diagnostics/TraceManager.h"
#include "video/VicBorder.h"
#include "video/VicBus.h"
#include "video/VicCollisions.h"
#include "video/VicCyclePlan.h"
#include "video/VicFetch.h"
#include "video/VicForesight.h"
#include "video/VicGraphics.h"
#include "video/VicInterrupts.h"
#include "video/VicLightPen.h"
#include "video/VicMatrix.h"
#include "video/VicMemoryView.h"
#include "video/VicOutput.h"
#include "video/VicRegisterFile.h"
#include "video/VicRegisterLog.h"
#include "video/VicSpriteUnit.h"
#include "video/VicTimelines.h"
#include "video/VicTiming.h"
#include "vocabulary/VideoMode.h"

class FrameSink;
class IRQLine;
class Logger;
class VicBankSource;
class VicLightPenSource;
class StateWriter;
class StateReader;
struct ChunkHeader;

// The VIC-II video chip, stepped one bus cycle at a time. This class is the cycle loop: it runs the
// events of each cycle in the chip's order, makes the chip's memory accesses and hands their bytes to
// the units, drives BA and AEC, and after a line's last cycle has the units draw the line from what
// they latched during it and the register writes the register log holds. The units (members below,
// in the order a line passes through them) own their state; this is the one place that wires them.
// video/README.md says how a line is made and which unit holds which chip fact.
class Vic : public IVideoPosition {
public:
    static constexpr int kFrameWidth = VicTiming::kFrameWidth;
    static constexpr int kLineBufferSize = VicTiming::kLineBufferSize;
    static constexpr int kFramePixel = VicTiming::kFramePixel;
    static constexpr uint8_t kIrqSource = 0x10;

    explicit Vic(VideoMode mode = VideoMode::NTSC);
    virtual ~Vic();
    Vic(const Vic&) = delete;
    Vic& operator=(const Vic&) = delete;

    // --- the processor's view (IVideoPosition) ---
    uint16_t beamLine() const override { return rasterLine; }
    uint16_t beamDot() const override { return static_cast<uint16_t>(rasterCycle * 8); }
    bool aecLevelHigh() const override { return aecHigh != 0; }

    // --- cycle machine ---
    // Runs for every machine cycle: the common cycle (no event, no fetch for the chip but a sprite
    // pointer, no bad-line steal) is handled inline, the rest by runCycle.
    void tick(int cycles) {
        while (cycles-- > 0) {
            if (!runPlainCycle()) runCycle();
        }
    }
    void reset();
    void setVideoMode(VideoMode mode);
    // What the chip fetched in phi1 of the cycle the processor is in (the bus value of open I/O).
    uint8_t phi1Data() const;
    // Raster line as $D012/$D011 read it now.
    int visibleRaster() const;

    // --- registers and interrupts ---
    uint8_t readRegister(unsigned address);
    void writeRegister(unsigned address, uint8_t value);
    // CIA2 wrote its port A or that port's direction: the bank lines may have moved.
    void bankLinesChanged();
    void setInterruptEnable(unsigned mask);
    void acknowledgeInterrupts();
    void raiseInterrupt(uint8_t bits);

    // --- RAM written during a line ---
    // The processor or a DMA controller (the REU) writes RAM in the phi2 of the cycle the chip ran
    // last; the board calls these around every write into the span the chip watches (VicBus::watch).
    // The line is drawn at its end from RAM as it stands then, so before the write what the chip
    // fetched so far and draws late keeps the bytes it fetched: the cells' g-accesses and the idle
    // accesses of sprite slots without DMA. After it, collisions the line foresaw for cells still to
    // fetch the written byte are looked at again.
    void beforeRamWrite() {
        if (graphics.keptCells() < timing->cellsFetchedBefore(rasterCycle) ||
            sprites.keptIdleSprites() != plan.idleFetchedBefore(rasterCycle)) [[unlikely]]
            VicForesight(*this).keepFetched();
    }
    void afterRamWrite(uint16_t address) {
        if (collisions.backgroundForeseen()) [[unlikely]] VicForesight(*this).reviewWrite(address, false);
    }
    // A write into colour RAM: a multicolour cell whose c-access is still to come may turn hires.
    void afterColourWrite(uint16_t address) {
        if (collisions.backgroundForeseen()) [[unlikely]] VicForesight(*this).reviewWrite(address, true);
    }

    // --- light pen ---
    // The LP input (joystick port 1's fire line, which CIA1's PB4 shares): true while it is pulled
    // low. A falling edge latches the beam position into $D013/$D014 and raises the light-pen
    // interrupt, once a frame.
    void setLightPenInput(bool low);

    // --- saved state ("VIC0": the registers; "VICX": the run-time state) ---
    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);

    // ===== collaborators (set by the machine builder; each may be null) =====
    VicBankSource* bankSource = nullptr;         // the mainboard's bank select (bank 0 without one)
    VicLightPenSource* lightPenSource = nullptr; // re-reads the light-pen line at a frame's start
    CPU* cpu = nullptr;
    FrameSink* frameSink = nullptr; // finished lines go here; none: nothing is drawn
    IRQLine* irqLine = nullptr;
    Logger* logger = nullptr;
    const VicMemoryView* memory = nullptr; // the mainboard's memory as the chip sees it
    TraceManager* traceManager = nullptr;

    // ===== standard and position =====
    VideoMode videoMode = VideoMode::NTSC;
    const VicTiming* timing = nullptr;
    uint16_t rasterLine = 0;
    int32_t rasterCycle = 0;

    // ===== the units, in the order a line passes through them =====
    VicRegisterFile registers;   // what the processor wrote
    VicInterrupts interrupts;    // $D019/$D01A and the raster compare
    VicLightPen lightPen;        // $D013/$D014
    VicRegisterLog registerLog;  // the registers each line latched and the frame's writes
    VicTimelines timelines;      // what each register held at every pixel of the line drawn
    VicCyclePlan plan;           // the events and accesses of each cycle of a line
    VicBus bus;                  // the bank, the reads, the watched span of RAM
    VicMatrix matrix;            // bad lines, display state, row counters, line buffer
    VicSpriteUnit sprites;       // sprite DMA and sequencers
    VicBorder border;            // the border flip-flops
    VicGraphics graphics;        // the graphics sequencer
    VicCollisions collisions;    // $D01E/$D01F and the collisions foreseen
    VicOutput output;            // the priority multiplexer and the drawn lines' snapshots

    // ===== bus outputs =====
    bool baOut = true;
    bool aecOut = true;
    uint8_t aecHigh = 1;
    uint8_t busValue = 0xFF;

    uint8_t frameReady = 0; // set when a frame's last line is drawn; the run loop clears it
    bool loggingEnabled = false;

private:
    friend class VicForesight;
    friend class VicStateLoader;
    friend class VicTrace;

    // A cycle without events, bad-line steal, sprite data or bus-line edge: what runCycle does for it
    // (the idle fetch or a sprite pointer fetch), read from the line's plan in one step.
    bool runPlainCycle() {
        const int c = rasterCycle;
        const uint8_t step = plan.step(c);
        if ((step & (VicCyclePlan::kStepGeneral | VicCyclePlan::kStepBaLow | VicCyclePlan::kStepAecLow)) != busLow_)
            return false;
        const bool aec = aecOut;
        aecHigh = aec;
        if (cpu) {
            cpu->baHigh = baOut;
            cpu->aecHigh = aec;
        }
        if (step & VicCyclePlan::kStepPointer)
            VicFetch::spritePointer(*this, (step >> VicCyclePlan::kStepSpriteShift) & 7);
        else
            busValue = bus.idleByte(memory);
        rasterCycle = c + 1; // a plain cycle is never the last of its line
        return true;
    }
    void runCycle();
    // The events of the cycle the chip stands before (its plan holds some), in the chip's order.
    void runCycleEvents(const VicCyclePlan::Cycle& ev);
    // Cycles 0 and 1 of a line (`events` of them); cycle 0 of line 0 starts the frame.
    void startLine(uint16_t events);
    // The raster compare of `target` made now against line `visible`; its rising edge raises the
    // raster flag.
    void compareRaster(uint16_t target, int visible, const char* reason);
    // The cycle the chip stands before, counted from the frame's start.
    int32_t frameCycle() const { return int32_t(rasterLine) * timing->cyclesPerLine + rasterCycle; }
    // The bad-line condition as it stands now; a condition that arises puts the sequencer in display state.
    void refreshLiveBadLine();
    // Brings the plan, the bus-line byte and the idle fetch's bank up to the chip's state.
    void settleCyclePlan();
    // After a line's last cycle: the line is drawn, the units move on to the next line.
    void endLine(int line);
    void drawLine(int line);
    // The graphics sequencer's view of `line` (its mode line not yet built).
    VicGraphicsLine graphicsLine(int line, bool predicting);
    // The timing record of `mode`, the plan and the sprites' compare tables built from it, every
    // per-line table fitted to its line count (`keepTables`: what they hold is kept).
    void applyTiming(VideoMode mode, bool keepTables);

    uint8_t busLow_ = 0; // bit 0: BA low, bit 1: AEC low, as baOut and aecOut stand
    // The raster line a "VIC0" chunk held, until the "VICX" after it places it in the frame of the
    // standard it brings (-1: none waiting). Meanwhile the line stands wrapped into the frame the chip
    // runs, so no line table is indexed past its end.
    int32_t loadedLine_ = -1;
};
