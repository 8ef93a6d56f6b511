#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "video/VicTiming.h"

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

// The fetch plan of a line: what each cycle of a line holds (its events, the accesses of its two
// halves, the bus lines the sprite slots hold), derived once from the timing record, and the line's
// plan of steps the cycle loop reads instead of re-deriving the slot rules each cycle.
class VicCyclePlan {
public:
    // The events a cycle runs (Vic::runCycleEvents, in this order).
    static constexpr uint16_t kEvLast = 0x01, kEvCycle0 = 0x02, kEvCycle14 = 0x04, kEvMcBase2 = 0x08,
                              kEvCycle58 = 0x10, kEvLatch = 0x20, kEvLineZeroCompare = 0x40, kEvMcBase1 = 0x80,
                              kEvSpriteCheck1 = 0x100, kEvSpriteCheck2 = 0x200, kEvSpriteDisplay = 0x400,
                              kEvPredict = 0x800, kEvCollision = 0x1000, kEvLightPenRearm = 0x2000,
                              kEvPredictSprites = 0x4000;
    // The work of cycle 1, which only line 0 has: its raster compare and the light pen's re-arm.
    static constexpr uint16_t kEvLineZeroOnly = kEvLineZeroCompare | kEvLightPenRearm;
    // Cycle 57 (from 0): the display decision, which moves VC and RC on to the next line.
    static constexpr int kDisplayDecisionCycle = 57;

    struct Cycle {
        uint16_t events = 0;       // kEv* bits
        uint8_t badBus = 0;        // bit0: bad-line BA window, bit1: matrix fetch cycle
        int8_t pointerSprite = -1; // the sprite whose p-access phi1 makes
        int8_t dataSprite = -1;    // the sprite whose s-accesses end its slot here
        int8_t dataByte = -1;      // the first of those accesses' bytes
        uint8_t slotBit = 0;       // the sprite whose p/s accesses use this cycle
        bool plain = false;        // no event in this cycle (at most a sprite pointer fetch)
        int8_t refreshAccess = -1; // which of the line's five r-accesses phi1 makes (-1: none)
        int8_t graphicsCell = -1;  // the cell whose g-access phi1 makes (-1: none)
    };

    // A line's plan of cycles as the bad-line condition and the sprite DMA now stand: one byte per
    // cycle, kStepGeneral where Vic::runCycle has to run (events, c-accesses, sprite data), else the bus
    // lines the sprite slots hold and whether a pointer fetch is due. The three variants (no bad line,
    // bad line, line 0, the only line whose cycle 1 has work) are kept for the DMA mask they were built
    // for.
    static constexpr uint8_t kStepBaLow = 0x01, kStepAecLow = 0x02, kStepPointer = 0x04, kStepGeneral = 0x80;
    static constexpr int kStepSpriteShift = 3;
    enum Variant { kPlanLine = 0, kPlanBadLine = 1, kPlanLineZero = 2 };

    static Variant variantOf(int line, bool badLine) {
        return line == 0 ? kPlanLineZero : badLine ? kPlanBadLine : kPlanLine;
    }

    // The cycle of a line from which its look-ahead foresees sprite-sprite collisions: the one after
    // the last fetch window at the line's start, when every row the line shows before its display event
    // is in its shift register. The colliding pixels at the line's start (X 0 on) reach the latch a few
    // cycles later, before the sprite-background look-ahead of cycle 15, whose graphics need the
    // counters of cycle 13 and whose first foreground pixel comes with the display window.
    static int spriteLookAheadCycle(const VicTiming& timing) {
        int last = 0;
        for (const int32_t p : timing.spritePointerCycle)
            if (p < timing.graphicsFetchFirst) last = std::max(last, int(p));
        return last + 2;
    }

    // The cycles of `timing`'s line. The plan is built by the next rebuild.
    void build(const VicTiming& timing);

    const Cycle& at(int cycle) const { return cycles_[size_t(cycle)]; }
    uint8_t step(int cycle) const { return steps_[size_t(cycle)]; }
    // Bit 0: BA low, bit 1: AEC low, for the sprites of `dmaMask`.
    uint8_t spriteBus(uint8_t dmaMask, int cycle) const { return spriteBus_[size_t(dmaMask) * cyclesPerLine_ + size_t(cycle)]; }
    // The sprite whose slot runs from the line's last cycle into the next (-1: none).
    int straddlingSprite() const { return straddlingSprite_; }
    // The sprites whose slot's second cycle (the idle access without DMA) ran before `cycle`.
    uint8_t idleFetchedBefore(int cycle) const { return idleFetched_[size_t(cycle)]; }

    bool builtFor(uint8_t dmaMask) const { return planMask_ == dmaMask; }
    // Every variant for `dmaMask`; `variant` in force.
    void rebuild(uint8_t dmaMask, Variant variant);
    // The plan of `variant`, rebuilt first when it was built for another mask.
    void settle(uint8_t dmaMask, Variant variant) {
        if (planMask_ != dmaMask) rebuild(dmaMask, variant);
        else steps_ = plans_[size_t(variant)];
    }
    // A collision is due in `cycle` / was raised there / none is due any more.
    void scheduleCollision(int cycle, uint8_t dmaMask, Variant variant);
    void collisionApplied(int cycle, uint8_t dmaMask, Variant variant);
    void clearCollisions(uint8_t dmaMask, Variant variant);

    // The bus record of `cycle`, without event markers and matrix column: `ownerBad` the bad-line
    // verdict that gives the line its c-access owners, `liveBad` the condition its bus lines follow,
    // `dma` and `mcBase` the sprites' DMA and byte counters.
    VicBusCycleInfo record(const VicTiming& timing, int cycle, bool ownerBad, bool liveBad, uint8_t dma,
                           const std::array<uint8_t, 8>& mcBase) const;

private:
    uint8_t planStep(int cycle, Variant variant, uint8_t dmaMask) const;
    void setStep(int cycle, uint8_t dmaMask, Variant variant);

    int cyclesPerLine_ = 63;
    std::vector<Cycle> cycles_;
    std::vector<uint8_t> spriteBus_; // [dmaMask * cyclesPerLine + cycle]: bit0 BA low, bit1 AEC low
    std::array<uint8_t, 72> steps_{}; // the plan in force; its index is the cycle
    std::array<std::array<uint8_t, 72>, 3> plans_{}; // [Variant]
    uint8_t planMask_ = 0; // the DMA mask plans_ were built for
    int8_t straddlingSprite_ = -1;
    std::array<uint8_t, 72> idleFetched_{};
};
