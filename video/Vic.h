#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "cpu/CPU.h"
#include "cpu/IVideoPosition.h"
#include "diagnostics/TraceManager.h"
#include "video/VicMemoryView.h"
#include "video/VicTiming.h"
#include "video/VicViews.h"
#include "vocabulary/VideoMode.h"

class CPU;
class FrameSink;
class IRQLine;
class Logger;
class VicBankSource;
class VicLightPenSource;
class TraceManager;
class StateWriter;
class StateReader;
struct ChunkHeader;
struct VicRuntimeChunk;

// Who owns one bus cycle (names as the monitor prints them).
enum class VicBusSlot : int32_t {
    None = 0,
    CharMatrix = 1,
    SpritePtr0 = 2,   // .. SpritePtr7 = 9
    SpriteData0 = 10, // .. SpriteData7 = 17
};

enum class VicFetchKind : uint32_t { CPU = 0, BADLINE = 1, SPRITEPTR = 2, SPRITEDATA = 3, REFRESH = 4, IDLE = 5 };

const char* vicBusSlotName(VicBusSlot slot);

// Everything known about one (raster line, cycle) position of the bus.
struct VicBusCycleInfo {
    VicBusSlot owner = VicBusSlot::None;
    VicFetchKind fetchKind = VicFetchKind::CPU;
    bool badlineWarning = false;
    bool badlineSteal = false;
    bool badlineHold = false;
    bool spriteWarning = false;
    bool spriteSteal = false;
    bool spriteAecSteal = false;
    bool refresh = false;
    bool baLow = false;
    bool aecLow = false;
    bool lastCycle = false;
    // Markers taken from the cycle loop's plan (the names keep the chip's 1-based cycle numbers).
    bool cycle0 = false;     // the line starts: registers latched, raster compare
    bool cycle14 = false;    // bad-line check: VC <- VCBASE, RC reset
    bool cycle15 = false;    // the sprites' second MCBASE step and DMA-off check
    bool cycle58 = false;    // the display decision (RC == 7 goes idle)
    bool latchCycle = false; // first cycle of the bad-line hold; the next line's registers are latched
    int32_t spriteIndex = -1;
    int32_t spriteByte = -1; // the sprite's byte counter at the cycle's first access
    int32_t matrixColumn = -1;
};

// The cycle view of the monitor: the bus record of one position and the chip's live sequencer state.
struct VicTimelineCell {
    bool valid = false;
    bool isCurrent = false;
    int32_t requestedRaster = 0, requestedCycle = 0;
    int32_t currentRaster = 0, currentCycle = 0;
    std::string message;
    VicBusCycleInfo bus;
    bool rasterIrqSample = false;  // the compare is sampled in this cycle (the line's last)
    uint16_t irqTarget = 0;
    bool irqInRange = false, irqMatch = false, irqEnabled = false, irqPending = false, irqLine = false;
    bool badlineActive = false, denAtRaster = false, denSeenOn30 = false;
    uint16_t vcBase = 0;
    uint8_t vmli = 0, rc = 0;
    int32_t displayRow = 0;
    uint8_t fineY = 0, fineX = 0;
    bool spriteDetailValid = false, spriteActive = false, spriteRowLatched = false;
    uint8_t spriteMc = 0, spriteMcBase = 0;
    int32_t spriteRow = 0, spriteCurrentRow = 0;
    uint8_t spritePointer = 0;
    uint16_t spriteDataBase = 0;
    std::array<bool, 8> dmaActive{};
    std::array<bool, 8> rowLatched{};
};

// One sprite's DMA sequencer and output state.
struct VicSpriteUnit {
    bool dma = false;
    bool yExpand = false;
    uint8_t mc = 0;
    uint8_t mcBase = 0;
    uint8_t pointer = 0;
    uint16_t dataBase = 0;
    std::array<uint8_t, 3> shiftBytes{}; // the row shown on the next rendered line
    int32_t currentRow = 0;
    int32_t startY = 0;
    int32_t outBit = 0;
    int32_t repeat = 0;
    bool rowPrepared = false;
    bool rowDataLatched = false; // shiftBytes hold a row for the next rendered line
    int32_t xStart = 0;
    int32_t width = 0;
    std::array<uint8_t, 3> fetchedBytes{};
    // A fetch sequence (pointer, then three data bytes) was started with DMA on.
    bool sequenceActive = false;
    // fetchedBytes hold a complete row that belongs to the line after the one now running.
    bool rowPending = false;
    // Display switched on by the Y match of cycle 57 and off in cycle 57 of the line whose cycle 15
    // ended the DMA (MCBASE reached 63); a row fetched while it is off is never shown.
    bool display = false;
    // The Y-expansion flip-flop: held set while the sprite's $D017 bit is clear.
    bool expandFlop = true;
    // Display as it stood before this line's display event (the one of sprite 0's pointer cycle).
    bool displayBefore = false;
    // The slot that ends this line's fetch window ran with DMA on (fetchedBytes hold its row). Without
    // DMA it still fills the shift register: $FF in both phi2 halves, the idle access of the second
    // cycle's phi1 between them.
    bool slotDma = false;
    // A slot that straddles the line's end (the 6567R8's sprite 3: pointer in the last cycle) loads
    // the register early in the line, from the slot that began in the line before; the pointer cycle
    // at this line's end has already replaced that row by the time the line is drawn, so the slot as
    // loaded is kept here until then.
    bool carriedDma = false;
    std::array<uint8_t, 3> carriedBytes{};
    // The shift register and its sequencer as they stand at the start of the line being drawn. The
    // register takes the bytes of the sprite's slot (with DMA off: $FF, the idle byte, $FF) at the end
    // of its fetch window; an X match while the display is on shifts it out once.
    uint32_t shiftData = 0;
    bool shiftSpent = true;
    bool shifting = false;
    bool frozen = false;     // stopped by the fetch window, showing the pixel it stood on
    uint8_t shiftPos = 0;    // bits shifted out
    uint8_t shiftStep = 0;   // the expansion and pair flip-flops (bits 0 and 1)
    uint8_t lastSelect = 0;  // colour select of the last pixel shown
};

// Register-change kinds of the frame's change list.
enum class VicChangeKind : uint8_t {
    Color = 0,
    D011 = 1,
    D016 = 2,
    D018 = 3,
    D01B = 4,
    D01C = 5,
    D01D = 6,
    D015 = 7,
    SpriteX = 8,
};

struct VicRegisterChange {
    uint8_t kind = 0;
    uint32_t raster = 0;
    uint32_t cycle = 0;
    uint16_t address = 0;
    uint8_t oldValue = 0;
    uint8_t newValue = 0;
};

struct VicRegisterWrite {
    uint32_t raster = 0;
    uint32_t cycle = 0;
    uint16_t address = 0;
    uint8_t oldValue = 0;
    uint8_t newValue = 0;
};

struct VicMaskWrite {
    uint32_t raster = 0;
    uint32_t cycle = 0;
    uint8_t oldValue = 0;
    uint8_t newValue = 0;
};

// The matrix row as fetched on its bad line.
struct VicMatrixLatch {
    bool valid = false;
    uint16_t base = 0;
    int32_t row = -1;
    std::array<uint8_t, 40> codes{};
    std::array<uint8_t, 40> colors{};
    std::array<uint8_t, 40> fetched{};
};

struct VicVideoMatrixLine {
    std::array<uint8_t, 40> codes{};
    std::array<uint8_t, 40> colors{};
};

struct VicRowSnapshot {
    bool valid = false;
    int32_t raster = 0;
    int32_t firstBadlineY = -1;
    uint8_t rc = 0;
    uint16_t vcBase = 0;
    uint16_t vmliBase = 0;
    uint8_t vmliFetchIndex = 0;
    bool displayEnabled = false;
    bool displayEnabledNext = false;
    bool badLine = false;
    bool badLineSampled = false;
    uint8_t d011 = 0;
    uint8_t d016 = 0;
    uint8_t d018 = 0;
};

struct VicPixelSnapshot {
    bool valid = false;
    int32_t raster = 0;
    std::array<uint8_t, 384> graphicsColor{};
    std::array<uint8_t, 384> graphicsForeground{};
    std::array<uint8_t, 384> graphicsSource{};
    std::array<uint8_t, 384> borderMask{};
    std::array<uint8_t, 384> finalColor{};
    std::array<uint8_t, 384> spriteMask{};
};

enum class VicGraphicsMode : uint8_t {
    StandardText = 0,
    MulticolorText = 1,
    StandardBitmap = 2,
    MulticolorBitmap = 3,
    ExtendedColorText = 4,
    Invalid = 5,
};

enum class VicColorSource : uint8_t {
    None = 0,
    Background0 = 1,
    Background1 = 2,
    Background2 = 3,
    Background3 = 4,
    CharacterColor = 5,
    BitmapColor = 6,
};

// The VIC-II video chip, stepped one bus cycle at a time; each raster line is drawn after its last
// cycle from the state latched during the line and the logged register writes.
class Vic : public IVideoPosition {
public:
    static constexpr int kFrameWidth = 384;
    static constexpr int kLineBufferSize = 528; // one line's pixels (520 on the 6567R8)
    // Line pixel p (8 per cycle from the start of cycle 0) shows on frame x p - kFramePixel.
    static constexpr int kFramePixel = 93;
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
    // Runs for every machine cycle: the common cycle (no event, no fetch for the chip, no bad-line
    // steal) is handled inline, the rest by runCycle.
    void tick(int cycles) {
        while (cycles-- > 0) {
            if (!runPlainCycle()) runCycle();
        }
    }
    void reset();
    void setVideoMode(VideoMode mode);
    VicBusCycleInfo busCycleInfo(int raster, int cycle) const;
    void driveBusLines();
    // What the chip fetched in phi1 of the cycle the processor is in (the bus value of open I/O).
    uint8_t phi1Data() const;
    bool isBadLine(int raster) const;
    // Frame x from which a register write made while the chip stands before `cycle` shows.
    static int cycleToX(int cycle);
    // The raster X counter at line pixel `pixel`, as the sprites compare it.
    int rasterXAtPixel(int pixel) const;
    // Raster line as $D012/$D011 read it now.
    int visibleRaster() const;

    // --- registers and interrupts ---
    uint8_t readRegister(unsigned address);
    // The processor or a DMA controller (the REU) writes RAM in the phi2 of the cycle the chip ran
    // last; the board calls these around every write into the span the chip watches (see
    // watchLineFetches). The line is drawn at its end from RAM as it stands then, so before the
    // write what the chip fetched so far and draws late keeps the bytes it fetched: the cells'
    // g-accesses and the idle accesses of sprite slots without DMA. After it, collisions the line
    // foresaw for cells still to fetch the written byte are looked at again.
    void beforeRamWrite() {
        if (keptCells_ < fetchedCells() || keptIdleSprites_ != spriteIdleFetched_[size_t(rasterCycle)]) [[unlikely]]
            keepFetched();
    }
    void afterRamWrite(uint16_t address) {
        if (backgroundForeseen_) [[unlikely]] reviewForesight(address, false);
    }
    // A write into colour RAM: a multicolour cell whose c-access is still to come may turn hires.
    void afterColourWrite(uint16_t address) {
        if (backgroundForeseen_) [[unlikely]] reviewForesight(address, true);
    }
    void writeRegister(unsigned address, uint8_t value);
    // CIA2 wrote its port A or that port's direction: the bank lines may have moved.
    void bankLinesChanged();
    void setInterruptEnable(unsigned mask);
    void acknowledgeInterrupts();
    void raiseInterrupt(uint8_t bits);
    void updateIrqLine();

    // --- light pen ---
    // The LP input (joystick port 1's fire line, which CIA1's PB4 shares): true while it is pulled
    // low. A falling edge latches the beam position into $D013/$D014 and raises the light-pen
    // interrupt, once a frame.
    void setLightPenInput(bool low);
    // $D013 for a trigger while the chip stands before `cycle`: the X counter, halved, of the pixel
    // the latch sees there.
    uint8_t lightPenX(int cycle) const;

    // --- saved state ---
    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);
    // A per-line register log of another length becomes this standard's length, `fill` on every line.
    void resizeLineBuffer(std::vector<uint8_t>& log, uint8_t fill);

    // --- register timelines ---
    uint8_t memoryPointersAt(int raster, int x, bool previousFrame = false) const;
    uint8_t d016At(int raster, int x) const;
    std::string graphicsModeName() const;

    // --- monitor views (built on request from the live state; none changes the chip) ---
    VicRegisterView registerView() const;
    VicSpriteDmaView spriteDmaView() const;
    VicBadlineView badlineView() const;
    VicBorderWindowRow borderWindowRow(int raster) const;
    VicTimelineCell describeRasterTimeline(int raster, int cycle) const;
    std::string describeBanks() const;
    std::string describePixelComposition(int raster, int x0, int x1) const;
    static VicGraphicsMode graphicsModeOf(uint8_t d011, uint8_t d016);

    // --- rendering (called by tick after a line's last cycle) ---
    void renderLine(int line);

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
    VicBusCycleInfo busSlot; // refreshed by refreshBusSlot(); the cycle loop itself uses the line tables
    void refreshBusSlot() { busSlot = busCycleInfo(rasterLine, rasterCycle); }

    // ===== per-line latch tables (indexed by raster line) =====
    std::vector<uint8_t> lineD011;
    std::vector<uint8_t> lineD016;
    std::vector<uint8_t> lineD018;
    std::vector<uint16_t> lineBankBase;
    std::vector<uint16_t>& bankBaseByLine = lineBankBase; // the name Memory::vicRead uses
    std::vector<uint8_t> lineVerticalBorder;
    std::vector<int16_t> lineBorderOpenX;
    std::vector<int16_t> lineBorderCloseX;

    // ===== border state =====
    bool verticalBorder = true;
    bool leftBorder = false;
    bool rightBorder = false;
    int32_t leftBorderOpenX = 31;
    int32_t rightBorderCloseX = 351;
    int32_t topOpen = -1;
    int32_t bottomClose = -1;

    // ===== memory pointers (monitor) =====
    uint16_t charBase = 0;
    uint16_t matrixBase = 0;
    uint16_t bitmapBase = 0;

    // ===== frame, bad line and row state =====
    uint8_t frameReady = 0;
    bool denSeenOn30 = false;
    int32_t firstBadlineY = -1;
    uint16_t vcBase = 0;
    uint16_t vmliBase = 0;
    uint8_t vmliFetchIndex = 0;
    uint8_t rc = 0;
    bool displayEnabled = false;
    bool displayEnabledNext = false;
    bool badLine = false;
    bool badLineSampled = false;
    VicVideoMatrixLine videoMatrixLine;
    VicMatrixLatch matrixLatch;

    // ===== registers =====
    std::array<uint8_t, 8> spriteX{};
    std::array<uint8_t, 8> spriteY{};
    uint8_t d010 = 0;
    uint8_t d011 = 0x1B; // bits 0-6; bit 7 lives in rasterCompare
    uint8_t d013 = 0;
    uint8_t d014 = 0;
    uint8_t d015 = 0;
    uint8_t d016 = 0x08; // the whole written byte
    uint8_t d017 = 0;
    uint8_t d018 = 0x14;
    uint8_t d01b = 0;
    uint8_t d01c = 0;
    uint8_t d01d = 0;
    uint8_t d01e = 0;
    uint8_t d01f = 0;
    std::array<uint8_t, 15> colors{}; // $D020-$D02E as nibbles
    uint16_t rasterCompare = 0x1FF;
    uint8_t irqPending = 0; // $D019 with bit 7
    uint8_t irqEnable = 0;  // $D01A bits 0-3
    uint8_t& interruptFlags = irqPending; // the names the monitor reports use
    uint8_t& interruptEnable = irqEnable;
    VicRasterSample lastRasterSample;
    bool rasterIrqSampled = false; // the raster compare matched when last made (the IRQ fires on its edge)
    bool lightPenLow = false;      // the LP input's level
    bool lightPenLatched = false;  // the latch took this frame's trigger; it re-arms with the next frame
    bool loggingEnabled = false;

    // ===== sprites =====
    std::array<VicSpriteUnit, 8> sprites{};
    std::array<uint16_t, 8> spriteDataBase{};

    // ===== bus outputs =====
    bool baOut = true;
    bool aecOut = true;
    uint8_t aecHigh = 1;
    uint8_t busValue = 0xFF;

    // ===== write logs =====
    std::vector<VicRegisterChange> changes;
    std::vector<VicRegisterChange> previousChanges;
    std::vector<VicRegisterWrite> xWrites;
    std::vector<VicRegisterWrite> colorWrites;
    std::vector<VicMaskWrite> d015Writes;
    std::vector<VicMaskWrite> d01bWrites;
    std::vector<VicMaskWrite> d01cWrites;
    std::vector<VicMaskWrite> d01dWrites;

    // ===== renderer =====
    VicGraphicsMode currentMode = VicGraphicsMode::StandardText;
    std::vector<VicRowSnapshot> rowSnapshots;
    std::vector<VicRowSnapshot> previousRowSnapshots;
    std::vector<VicPixelSnapshot> pixelSnapshots;
    std::vector<VicPixelSnapshot> previousPixelSnapshots;
    // The planes of the line being drawn are the planes of its pixel snapshot, so keeping the snapshot
    // costs no copy; seatLinePlanes points them at a line's snapshot before it is drawn.
    std::span<uint8_t> graphicsColor;
    std::span<uint8_t> graphicsForeground;
    std::span<uint8_t> graphicsSource;
    std::span<uint8_t> borderMask;
    std::span<uint8_t> finalColor;
    // Sprite planes of the line being drawn over all its pixels (index: line pixel), one byte per pixel
    // with bit s for sprite s.
    std::array<uint8_t, kLineBufferSize> spriteEnableLine{};
    std::array<uint8_t, kLineBufferSize> spriteMulticolorLine{};
    std::array<uint8_t, kLineBufferSize> spriteExpandXLine{};
    std::array<uint8_t, kLineBufferSize> spritePriorityLine{};
    std::array<uint8_t, kLineBufferSize> spritePresent{};
    std::array<std::array<uint8_t, kLineBufferSize>, 8> spriteColor{};
    std::array<std::array<uint8_t, kLineBufferSize>, 8> spriteColorSelect{};
    VicCollisionTiming spriteSpriteTiming;
    VicCollisionTiming spriteBackgroundTiming;

private:
    // Per-cycle plan of one line, rebuilt from the timing record.
    struct CycleEvents {
        uint16_t events = 0;      // kEv* bits
        uint8_t badBus = 0;       // bit0: bad-line BA window, bit1: matrix fetch cycle
        int8_t pointerSprite = -1;
        int8_t dataSprite = -1;
        int8_t dataByte = -1;
        uint8_t slotBit = 0;      // the sprite whose p/s accesses use this cycle
        bool plain = false;       // no event in this cycle (at most a sprite pointer fetch)
        int8_t refreshAccess = -1; // which of the line's five r-accesses phi1 makes (-1: none)
        int8_t graphicsCell = -1;  // the cell whose g-access phi1 makes (-1: none)
    };
    static constexpr uint16_t kEvLast = 0x01, kEvCycle0 = 0x02, kEvCycle14 = 0x04, kEvMcBase2 = 0x08,
                              kEvCycle58 = 0x10, kEvLatch = 0x20, kEvLineZeroCompare = 0x40, kEvMcBase1 = 0x80,
                              kEvSpriteCheck1 = 0x100, kEvSpriteCheck2 = 0x200, kEvSpriteDisplay = 0x400,
                              kEvPredict = 0x800, kEvCollision = 0x1000, kEvPredictSprites = 0x2000;

    void applyTiming(VideoMode mode);
    void buildCycleTables();
    void resizeLineTables(bool keep);
    void rebuildBorderTables();
    void runCycle();
    void runCycleEvents(const CycleEvents& ev);
    // A cycle without events, bad-line steal, sprite data or bus-line edge: what runCycle does for it
    // (the idle fetch or a sprite pointer fetch), read from the line's plan in one step.
    bool runPlainCycle() {
        const int c = rasterCycle;
        const uint8_t step = cycleSteps_[size_t(c)];
        if ((step & (kStepGeneral | kStepBaLow | kStepAecLow)) != busLow_) return false;
        const bool aec = aecOut;
        aecHigh = aec;
        if (cpu) {
            cpu->baHigh = baOut;
            cpu->aecHigh = aec;
        }
        if (step & kStepPointer)
            fetchSpritePointer((step >> kStepSpriteShift) & 7, rasterLine);
        else
            busValue = idleByte();
        rasterCycle = c + 1; // a plain cycle is never the last of its line
        return true;
    }
    // The line's plan of cycles as the bad-line condition and the sprite DMA now stand: one byte per
    // cycle, kStepGeneral where runCycle has to run (events, c-accesses, sprite data), else the bus
    // lines the sprite slots hold and whether a pointer fetch is due. It is derived from cycleEvents_,
    // liveBadLine_, dmaMask_ and whether the line is line 0 (the only one whose cycle 1 has work); the
    // three variants (no bad line, bad line, line 0) are kept for the DMA mask they were built for.
    static constexpr uint8_t kStepBaLow = 0x01, kStepAecLow = 0x02, kStepPointer = 0x04, kStepGeneral = 0x80;
    static constexpr int kStepSpriteShift = 3;
    enum PlanVariant { kPlanLine = 0, kPlanBadLine = 1, kPlanLineZero = 2 };
    uint8_t planStep(int cycle, PlanVariant variant) const;
    int planVariant() const { return rasterLine == 0 ? kPlanLineZero : liveBadLine_ ? kPlanBadLine : kPlanLine; }
    void rebuildCyclePlan();
    void setPlanStep(int cycle);
    // Brings the plan, the bus-line byte and the idle fetch's bank up to the chip's state.
    void settleCyclePlan();
    // idleFetch(rasterLine) with the line's bank as settleCyclePlan keeps it.
    uint8_t idleByte() const {
        if (!memory) [[unlikely]] return 0xFF;
        if (memory->ultimaxView()) [[unlikely]] return memory->read(0x3FFF, idleBank_);
        return memory->ramByte(idleBank_ | 0x3FFFu);
    }
    void frameStart();
    void rearmLightPen();
    bool lightPenHeld() const;
    void latchLightPen(uint8_t x, int line);
    // The raster X counter at the start of `cycle`.
    int rasterX(int cycle) const;
    void lineSetup();
    void latchNextLine();
    void checkBadLine();
    void decideDisplay();
    void toggleExpandFlops(bool late);
    void checkSpriteDma(bool toggleFlops);
    void startSpriteDma(int sprite);
    void stepSpriteBase(int amount);
    void loadSpriteCounters();
    void compareRaster(int line);
    void endLine();
    void endSpriteLine();
    void performBusAccess(const CycleEvents& ev, bool matrixCycle);
    bool fetchSpriteDataSlot(int sprite);
    // The sprite accesses a cycle holds, in the chip's order: the data bytes of the sprite whose slot
    // it ends, then the next sprite's pointer; false when it holds none.
    bool performSpriteAccesses(const CycleEvents& ev) {
        bool accessed = ev.dataSprite >= 0 && fetchSpriteDataSlot(ev.dataSprite);
        if (ev.pointerSprite >= 0) {
            fetchSpritePointer(ev.pointerSprite, rasterLine);
            accessed = true;
        }
        return accessed;
    }
    VicBusCycleInfo busSlotRecord(int raster, int cycle, bool currentLineBad) const;
    void fetchMatrix(int index, int line, bool floating);
    void takeFloatingColour();
    uint8_t refreshCounter(int line, int access) const;
    uint16_t graphicsAddress(int cell) const;
    uint16_t graphicsAddress(int cell, int cellFrom, uint16_t vcFirst, uint8_t rowCount) const;
    // The cells whose g-access has run on this line (the chip ran cycles up to rasterCycle - 1).
    int fetchedCells() const { return std::clamp(rasterCycle - timing->graphicsFetchFirst, 0, 40); }
    void keepFetched();
    void reviewForesight(uint16_t address, bool colour);
    // The address the line's render takes cell `cell`'s pattern from: the mode of the line's latch,
    // $D018 at the cell's pixel as the line's writes so far set it, the counters of the g-accesses;
    // `code` (0-255) stands for the cell's matrix byte when its c-access is still to come.
    uint16_t drawnGraphicsAddress(int cell, int code = -1) const;
    // The value a $D016 or $D018 timeline of the line being run holds at frame x, from the writes so far.
    uint8_t lineRegisterAt(VicChangeKind kind, uint8_t latched, int x) const;
    // Sets the span of RAM the board reports writes into: what the line draws late (the g-accesses'
    // character set or bitmap, the idle byte) and, while its collisions are foreseen on a bad line,
    // the matrix. Within a line the span only grows; `fresh` starts the line's span over.
    void watchLineFetches(bool fresh = false);
    int lineWatchFrom_ = 0x10000;
    int lineWatchTo_ = -1;
    // Cycle 57 (from 0): the display decision, which moves VC and RC on to the next line.
    static constexpr int kDisplayDecisionCycle = 57;
    // The sprites' first DMA check, three cycles before sprite 0's pointer cycle (the Y-expansion
    // flip-flops toggle with it); the second follows.
    int firstSpriteCheck() const { return timing->spritePointerCycle[0] - 3; }
    // The cell whose g-access comes in the half-cycle after the write that made a bad line in idle
    // state (-1: none this line): the sequencer is still switching, so neither VC nor VMLI counts it.
    int idleSwitchCell() const {
        const int g = timing->graphicsFetchFirst;
        return displayFrom_ >= g && displayFrom_ < g + 40 ? displayFrom_ - g : -1;
    }
    // That fetch comes from $38FF on the 6569 and 6567R8, and the cell shows it as an idle one.
    static constexpr uint16_t kIdleSwitchAddress = 0x38FF;
    // The first cell whose g-access the line makes in display state (40: none so far): the cells
    // after the switch cell, or all of them when display state held before the first g-access. The
    // c-access of a cycle fills the line buffer slot the next cycle's g-access shows.
    int displayCellFrom() const {
        if (!displayEnabled) return 40;
        const int g = timing->graphicsFetchFirst;
        return std::clamp(displayFrom_ - g + (displayFrom_ >= g ? 1 : 0), 0, 40);
    }
    void fetchSpritePointer(int sprite, int line);
    void carryStraddlingSlot();
    void fetchSpriteData(int sprite, int byteIndex, int line);
    void updateVerticalBorder(int line);
    void updateMemoryPointers(int line);
    void sampleRasterCompare(int visible, uint16_t compare, const char* reason);
    void updateTarget(uint16_t target, const char* reason);
    bool badLineCondition(int raster, uint8_t d011Value) const;
    void refreshLiveBadLine();
    uint8_t liveBusBits(int cycle) const;
    void emitBusTrace(bool oldBa, bool oldAec);
    void traceSprite(int sprite, const char* phase, int byteIndex = -1);
    void traceCycleEvent(const char* event);
    bool vicTraceOn(uint64_t detail) const { return traceManager && traceManager->isVicEnabled(detail); }
    void vicLog(const std::string& text) const;
    uint8_t lineLatchedD018(int raster) const;
    uint16_t bankBase() const;
    // The byte at `address` ($0000-$3FFF) of the bank latched for `line`.
    uint8_t vicRead(uint16_t address, int line) const {
        if (!memory) return 0xFF;
        const uint16_t l = uint16_t(line);
        const uint16_t base = l < lineBankBase.size() ? lineBankBase[l] : 0;
        return memory->read(uint16_t(address & 0x3FFF), base);
    }
    // The idle fetch reads $3FFF of the line's bank; that address never falls into the character ROM
    // window, so outside the Ultimax view (where it is the cartridge's $FFFF) the byte comes straight
    // from RAM.
    uint8_t idleFetch(int line) const {
        if (!memory) return 0xFF;
        const uint16_t base = (line >= 0 && size_t(line) < lineBankBase.size()) ? lineBankBase[size_t(line)] : 0;
        if (memory->ultimaxView()) [[unlikely]] return memory->read(0x3FFF, base);
        return memory->ramByte(size_t(base | 0x3FFF));
    }

    // --- loading and the standard switch ---
    bool readRegisters(StateReader& reader);
    void adoptRuntimeChunk(VicRuntimeChunk& chunk);
    void settleLoadedState();
    void switchStandard(VideoMode mode);

    // --- renderer internals ---
    // Fills cellCodes_/cellColours_ for the cells the line's render lays out.
    void lookUpLineCells(int line);
    uint8_t videoMatrixByteAt(int column, int line) const;
    uint8_t colorNibbleAt(int column, int line) const;
    bool cellInsideDisplay(int column, int line) const;
    int outsideMatrixIndex(int column) const;
    void composeLine(int line);
    void finishFrame();
    void buildLineTimelines(int line);
    // Runs the eight sprite sequencers over the line's pixels from the state they had at its start,
    // drawing into the sprite planes; `whole` (the line is over) also keeps their state at its end.
    void runSpriteLine(int line, bool whole);
    void buildComparePixels();
    // Lays out the line's border from the main flip-flop's state at its start; returns the state at its end.
    bool computeBorderMask(int line);
    // The main border flip-flop as the last drawn line left it (frame x 0 of the next line).
    bool borderClosedAtStart_ = true;
    // The c-data (matrix byte) the graphics sequencer holds after the last cell it loaded: it keeps
    // colouring the sequencer's empty output (pattern 0) in an opened border until the next load.
    uint8_t sequencerCode_ = 0;
    void renderGraphics(int line);
    bool buildModeLine(int line);
    uint8_t modeFetchBits(int line, int cell, uint8_t latched) const;
    bool bitmapEndsInFetch(int line, int cell) const;
    uint16_t bitmapEndAddress(int cell, uint16_t text, uint16_t bitmap) const;
    void decodeMixedCell(int x0, uint8_t pattern, uint8_t code, uint8_t colour);
    // ECM, BMM and MCM (bits 6, 5, 4) at each pixel of a line that switches modes, with MCM as the
    // sequencer's pair latch (kModePairLatch) and the pair's low bit (kModePairLow) take it, and
    // XSCROLL's low bit as the pair latch's phase takes it (kModeScrollOdd).
    std::array<uint8_t, kFrameWidth> modeLine_{};
    static constexpr uint8_t kModePairLatch = 0x01, kModePairLow = 0x02, kModeScrollOdd = 0x04;
    // The last line on which a write changed ECM, BMM or MCM, and CSEL (-1: none this frame).
    int modeChangeLine_ = -1;
    int cselChangeLine_ = -1;
    void applySpriteColors();
    void raiseSpriteSpriteCollision(uint8_t bits, int line, int x);
    void raiseSpriteBackgroundCollision(uint8_t bits, int line, int x);
    // The kinds of collision the look-ahead stands for (kForeseeSprites: sprite-sprite,
    // kForeseeBackground: sprite-background).
    static constexpr uint8_t kForeseeSprites = 1, kForeseeBackground = 2;
    void predictCollisions(bool again = false, uint8_t kinds = kForeseeSprites | kForeseeBackground);
    void findSpriteSpriteCollisions(int line, int from, int to);
    // A sprite-shaping register was written: the collisions foreseen for the rest of the line are
    // worked out again.
    void spriteLayerChanged();
    // A read of $D01E (kForeseeSprites) or $D01F (kForeseeBackground) cleared the register.
    void collisionsRead(uint8_t kind);
    // The cycle of a line from which its look-ahead foresees sprite-sprite collisions: the one after
    // the last fetch window at the line's start, when every row the line shows before its display event
    // is in its shift register. The colliding pixels at the line's start (X 0 on) reach the register a
    // few cycles later, before the sprite-background look-ahead of cycle 15, whose graphics need the
    // counters of cycle 13 and whose first foreground pixel comes with the display window.
    int spriteLookAheadCycle() const {
        int last = 0;
        for (const int32_t p : timing->spritePointerCycle)
            if (p < timing->graphicsFetchFirst) last = std::max(last, int(p));
        return last + 2;
    }
    // Collisions foreseen for the line up to the display event (see predictCollisions), by kind; those
    // at later pixels are raised when the line is drawn.
    uint8_t collisionsForeseen_ = 0;
    int spriteCollisionFrom_ = 0;
    int backgroundCollisionFrom_ = 0;
    void clearCollisionSchedule();
    void applyCollisions(int cycle);
    void scheduleCollision(std::array<uint8_t, 144>& pending, uint8_t bits, int x);
    // The cycle in which a collision at frame x reaches $D01E/$D01F, and the half of it (0: its first
    // four pixels) the collision falls in.
    static int collisionHalfCycle(int x) { return (x + 93 + kCollisionDelay) >> 2; }
    // What a read of $D01E/$D01F at `stamp` (the cycle it was made in) leaves of the bits due now.
    uint8_t collisionsAfterRead(int32_t stamp, uint8_t early, uint8_t late) const;
    void raiseCollision(uint8_t& latch, VicCollisionTiming& record, uint8_t bits, int line, int x, uint8_t irqBit,
                        const char* kind);
    uint8_t colorAt(int reg, int x) const {
        return (colorVaries_ & (1u << reg)) ? colorLine_[size_t(reg)][size_t(x)] : colors[size_t(reg)];
    }
    void drawIntoSnapshot(int line);
    void seatLinePlanes(VicPixelSnapshot& snapshot);

    // Colour registers replayed over the line: a per-pixel copy for each register written on it.
    std::array<std::array<uint8_t, kFrameWidth>, 15> colorLine_{};
    uint16_t colorVaries_ = 0;
    bool d016Varies_ = false;
    bool d018Varies_ = false; // $D018 was written on the line being drawn
    // The value each timeline (sprite enable, multicolour, X expansion, priority, $D016, $D018) holds
    // at every pixel, -1 where it varies: a line that keeps it needs no refill.
    std::array<int16_t, 6> uniformTimeline_{-1, -1, -1, -1, -1, -1};
    bool spritesDrawn_ = false; // drawSprites ran the pixel steps of at least one sprite this line
    std::array<uint8_t, kFrameWidth> d016Line_{};
    std::array<uint8_t, 40> cellCodes_{};   // the matrix byte and colour nibble each cell draws with
    std::array<uint8_t, 40> cellColours_{};
    std::array<uint8_t, kFrameWidth> d018Line_{};

    std::vector<CycleEvents> cycleEvents_;
    std::vector<uint8_t> spriteBus_; // [dmaMask * cyclesPerLine + cycle]: bit0 BA low, bit1 AEC low
    // Sprites with DMA on. The cycle plan follows it: it changes only in cycles runCycle runs (or in a
    // reset or load, which end in refreshLiveBadLine); elsewhere call syncCyclePlan after it.
    uint8_t dmaMask_ = 0;
    std::array<uint8_t, 72> cycleSteps_{};                  // the plan in force; its index is the cycle
    std::array<std::array<uint8_t, 72>, 3> cyclePlans_{};  // [PlanVariant]
    uint8_t planMask_ = 0;      // the dmaMask_ cyclePlans_ were built for
    uint8_t busLow_ = 0;        // bit 0: BA low, bit 1: AEC low, as baOut and aecOut stand
    uint16_t idleBank_ = 0;     // the bank of the line's idle fetch (lineBankBase[rasterLine])
    // The bank lines come straight from CIA2's port, so a line's fetches may read several banks:
    // the bank at the line's start and each change in the line with the cycle whose fetches see it
    // first. lineBankBase[rasterLine] follows the live lines.
    static constexpr int kBankChangesKept = 24;
    uint16_t lineStartBank_ = 0;
    uint8_t bankChanges_ = 0;
    std::array<uint8_t, kBankChangesKept> bankChangeCycle_{};
    std::array<uint16_t, kBankChangesKept> bankChangeBase_{};
    // The bank the phi1 access of `cycle` in the line being run reads.
    uint16_t fetchBank(int cycle) const {
        uint16_t bank = lineStartBank_;
        for (int i = 0; i < bankChanges_ && bankChangeCycle_[size_t(i)] <= cycle; ++i) bank = bankChangeBase_[size_t(i)];
        return bank;
    }
    // The byte cell `cell`'s g-access reads at `address` ($0000-$3FFF) of its cycle's bank.
    uint8_t cellRead(int cell, uint16_t address) const {
        if (!memory) return 0xFF;
        return memory->read(uint16_t(address & 0x3FFF), fetchBank(timing->graphicsFetchFirst + cell));
    }
    // Display state of the line: the first cycle in display state (99: idle all line), the first
    // cycle of the bad-line BA window (-1: none; AEC follows three cycles later).
    int8_t displayFrom_ = 99;
    int8_t badLineBaFrom_ = -1;
    // The line-buffer slot of a c-access made while the processor held the bus, whose colour is the
    // processor's bus of that cycle (-1: none).
    int8_t floatingColourSlot_ = -1;
    // What the line's g-accesses (cycles 15-54) used, kept at cycle 57 for the renderer: the first
    // cell in display state (40: idle), VC and RC.
    uint8_t renderCellFrom_ = 40;
    uint16_t renderVc_ = 0;
    uint8_t renderRc_ = 0;
    // Collisions of the line found ahead in cycle 15 from the sprites' rows and the graphics: the bits
    // per cycle in which their pixel is shown, set in that cycle; the line's render raises only bits
    // they did not foresee.
    // Indexed by half cycle (collisionHalfCycle).
    std::array<uint8_t, 144> pendingSpriteSprite_{};
    std::array<uint8_t, 144> pendingSpriteBackground_{};
    // A collision reaches the registers 12 pixels after the pixel shows; a read clears the register
    // only 12 pixels into the cycle after it, so what arrives in between is lost. The frame cycle of
    // the last read of each register (-1: none), for that window.
    static constexpr int kCollisionDelay = 12;
    int32_t spriteSpriteReadAt_ = -1;
    int32_t spriteBackgroundReadAt_ = -1;
    bool predicting_ = false;
    bool lookingAgain_ = false; // the look-ahead runs again within the line (see scheduleCollision)
    // Line pixel of each X counter value (-1: none), and of its second showing on the 6567R8.
    std::array<std::array<int16_t, 512>, 2> comparePixel_{};
    int spriteDisplayAt_ = 456; // line pixel of the sprites' display event
    // Line pixels the sprite planes hold any pixel in: all sprites, and each sprite.
    int spriteFrom_ = 0, spriteTo_ = Vic::kLineBufferSize - 1;
    std::array<std::pair<int, int>, 8> spriteSpan_{};
    // Cells of the line whose g-access ran before a DMA write changed RAM: the bytes they fetched,
    // which the renderer draws instead of RAM as it stands at the line's end.
    std::array<uint8_t, 40> keptPatterns_{};
    uint8_t keptCells_ = 0;
    // The same for the idle byte ($3FFF) each sprite's slot reads in its second cycle without DMA:
    // the sprites whose byte was kept, and per cycle the sprites whose slot of this line ran before it.
    std::array<uint8_t, 8> keptSpriteIdle_{};
    uint8_t keptIdleSprites_ = 0;
    std::array<uint8_t, 72> spriteIdleFetched_{};
    // The look-ahead laid out the sprite-background collisions of these cells on this line.
    bool backgroundForeseen_ = false;
    std::pair<uint8_t, uint8_t> foreseenCells_{0, 39};
    uint8_t renderFirstCell_ = 0; // the cells renderGraphics lays out
    uint8_t renderLastCell_ = 39;
    bool liveBadLine_ = false;
    int d018WriteLine_ = -1; // raster of the last $D018 write in this frame
    // The last $D017 write: the frame cycle it was made in (-1: none kept) and the value before it.
    int32_t d017WrittenAt_ = -1;
    // The last write of the raster compare target: the frame cycle it was made in and the target before it.
    int32_t compareWrittenAt_ = -1;
    uint16_t compareBefore_ = 0x1FF;
    uint8_t d017Before_ = 0;
    uint8_t startedAt54_ = 0; // sprites whose DMA the first check of this line started
    uint8_t startedLate_ = 0; // sprites whose DMA the second check of this line started
    uint8_t lateStartCycle_ = 0; // the cycle of that check
    int8_t straddlingSprite_ = -1; // the sprite whose slot runs from the line's last cycle into the next
    bool firstCheck_ = false;    // the check running is the line's first
    // Sprites whose Y-expansion flip-flop was set at the first MCBASE step of this line.
    uint8_t flopsAtFirstStep_ = 0xFF;
};
