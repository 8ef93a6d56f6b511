/*
 * Turns the timing record into tables the cycle loop can look up: the events of each cycle, the
 * bus lines held for each sprite DMA mask, and one step byte per cycle. build makes the tables
 * that rest on the timing alone. rebuild folds in the DMA mask and has to follow build, which
 * leaves the old steps in place. Collisions are later added to and removed from the cycles, and
 * the steps are brought up to date with them. record applies the slot rules to one cycle and reads
 * entries that build has filled.
 */
#include "video/VicCyclePlan.h"

// The table follows the enum's numbering: SpriteData0 + 3 = 13 gives "SpriteData3". Values outside
// 0 to 17 give "Unknown".
const char* vicBusSlotName(VicBusSlot slot) {
    static const char* const names[] = {"None",         "CharMatrix",   "SpritePtr0",   "SpritePtr1",
                                        "SpritePtr2",   "SpritePtr3",   "SpritePtr4",   "SpritePtr5",
                                        "SpritePtr6",   "SpritePtr7",   "SpriteData0",  "SpriteData1",
                                        "SpriteData2",  "SpriteData3",  "SpriteData4",  "SpriteData5",
                                        "SpriteData6",  "SpriteData7"};
    int index = static_cast<int>(slot);
    return (index >= 0 && index < 18) ? names[index] : "Unknown";
}

// Starts from fresh Cycle entries, so a collision scheduled in the old ones is gone. The step
// arrays and idleFetched_ have 72 entries indexed by cycle, so a line may not be longer.
void VicCyclePlan::build(const VicTiming& timing) {
    const int n = timing.cyclesPerLine;
    cyclesPerLine_ = n;
    cycles_.assign(size_t(n), Cycle{});
    straddlingSprite_ = -1;
    // The sprites' first DMA check comes three cycles before sprite 0's pointer cycle (the
    // Y-expansion flip-flops toggle with it); the second follows.
    const int firstSpriteCheck = timing.spritePointerCycle[0] - 3;
    for (int c = 0; c < n; ++c) {
        Cycle& ev = cycles_[size_t(c)];
        if (c == n - 1) ev.events |= kEvLast;
        // For its first eight rounds c doubles as a sprite number. A pointer in the last cycle
        // puts the slot's second cycle into cycle 0 of the next line.
        if (c < 8 && timing.spritePointerCycle[size_t(c)] == n - 1) straddlingSprite_ = int8_t(c);
        if (c == 0) ev.events |= kEvCycle0;
        if (c == 1) ev.events |= kEvLineZeroOnly;
        if (c == 13) ev.events |= kEvCycle14;
        if (c == 14) ev.events |= kEvMcBase2;
        if (c == 15) ev.events |= kEvMcBase1 | kEvPredict;
        if (c == spriteLookAheadCycle(timing)) ev.events |= kEvPredictSprites;
        if (c == firstSpriteCheck) ev.events |= kEvSpriteCheck1;
        if (c == firstSpriteCheck + 1) ev.events |= kEvSpriteCheck2;
        if (c == timing.spritePointerCycle[0]) ev.events |= kEvSpriteDisplay;
        if (c == kDisplayDecisionCycle) ev.events |= kEvCycle58;
        if (c == timing.badlineWindowFirst) ev.events |= kEvLatch;
        // Bit 0 starts three cycles before the window because BA falls that early as a warning.
        // planStep looks at these bits only for a bad line.
        if ((c >= timing.badlineWindowFirst - 3 && c <= timing.badlineWindowLast)) ev.badBus |= 1;
        if (c >= timing.matrixFetchFirst && c <= timing.matrixFetchLast) ev.badBus |= 2;
        if (c >= timing.refreshFirst && c < timing.refreshFirst + 5) ev.refreshAccess = int8_t(c - timing.refreshFirst);
        if (c >= timing.graphicsFetchFirst && c < timing.graphicsFetchFirst + 40)
            ev.graphicsCell = int8_t(c - timing.graphicsFetchFirst);
    }
    // Each sprite owns two cycles: the pointer in phi1 and data byte 0 in phi2 of the first, bytes 1
    // and 2 in the second. BA drops three cycles before the first stolen phi2.
    for (int i = 0; i < 8; ++i) {
        int p = timing.spritePointerCycle[i];
        Cycle& first = cycles_[size_t(timing.wrapCycle(p))];
        first.pointerSprite = int8_t(i);
        first.slotBit = uint8_t(1 << i);
        Cycle& second = cycles_[size_t(timing.wrapCycle(p + 1))];
        second.dataSprite = int8_t(i);
        second.dataByte = 1;
        second.slotBit = uint8_t(1 << i);
    }
    for (Cycle& ev : cycles_) ev.plain = ev.events == 0;
    // A slot whose second cycle wraps into the next line reads its idle byte after the line is drawn.
    idleFetched_.fill(0);
    for (int i = 0; i < 8; ++i) {
        // A pointer in cycle 57 of 63 has its idle access in cycle 58, so the bit stands in cycles
        // 59 to 62. A pointer in cycle 62 gives idleCycle 63 and sets no bit.
        const int idleCycle = timing.spritePointerCycle[i] + 1;
        for (int c = idleCycle + 1; c < n && idleCycle < n; ++c) idleFetched_[size_t(c)] |= uint8_t(1 << i);
    }
    spriteBus_.assign(size_t(256) * size_t(n), 0);
    for (int mask = 0; mask < 256; ++mask) {
        for (int i = 0; i < 8; ++i) {
            if (!(mask & (1 << i))) continue;
            int p = timing.spritePointerCycle[i];
            // A pointer in cycle 57 puts 1 into cycles 54 to 56 and 3 into 57 and 58. The OR keeps
            // a 3 where the next sprite's warning overlaps it, and wrapCycle carries slots across
            // the line's edge.
            for (int d = -3; d <= -1; ++d) spriteBus_[size_t(mask * n + timing.wrapCycle(p + d))] |= 1;
            for (int d = 0; d <= 1; ++d) spriteBus_[size_t(mask * n + timing.wrapCycle(p + d))] |= 3;
        }
    }
}

// What Vic::runCycle would do in `cycle` of a line of the plan's variant, when that is no more than a
// fetch the plan can name: the same three tests runCycle makes (events, the bad-line window, a
// sprite's data slot), folded into one byte ahead of time. Line 0 never has the bad-line condition.
uint8_t VicCyclePlan::planStep(int cycle, Variant variant, uint8_t dmaMask) const {
    const Cycle& ev = cycles_[size_t(cycle)];
    const uint8_t badMask = variant == kPlanBadLine ? 3 : 0;
    const bool plain = ev.plain || (variant != kPlanLineZero && (ev.events & ~kEvLineZeroOnly) == 0);
    if (!plain || (ev.badBus & badMask) || (ev.slotBit & dmaMask)) return kStepGeneral;
    static_assert(kStepBaLow == 1 && kStepAecLow == 2, "the plan keeps the sprite bus bits as they are");
    uint8_t step = uint8_t(spriteBus(dmaMask, cycle) & 3);
    // Only a sprite without DMA gets here; slotBit has sent the others to the general step. Sprite
    // 5 with BA low for another sprite gives 1 | 4 | 40 = 45. The highest value is 63, clear of
    // kStepGeneral.
    if (ev.pointerSprite >= 0) step = uint8_t(step | kStepPointer | ev.pointerSprite << kStepSpriteShift);
    return step;
}

// All three variants are filled although one is in force, so settle can change variant with a copy
// while the mask stays the same.
void VicCyclePlan::rebuild(uint8_t dmaMask, Variant variant) {
    planMask_ = dmaMask;
    for (int c = 0; c < cyclesPerLine_; ++c)
        for (int v = kPlanLine; v <= kPlanLineZero; ++v) plans_[size_t(v)][size_t(c)] = planStep(c, Variant(v), dmaMask);
    steps_ = plans_[size_t(variant)];
}

// One cycle's events changed (a collision scheduled or raised there).
void VicCyclePlan::setStep(int cycle, uint8_t dmaMask, Variant variant) {
    // Every variant is patched, because settle may later copy another one without recomputing it.
    // planMask_ is left alone, so dmaMask has to be the mask the plans stand for.
    for (int v = kPlanLine; v <= kPlanLineZero; ++v) plans_[size_t(v)][size_t(cycle)] = planStep(cycle, Variant(v), dmaMask);
    steps_[size_t(cycle)] = plans_[size_t(variant)][size_t(cycle)];
}

void VicCyclePlan::scheduleCollision(int cycle, uint8_t dmaMask, Variant variant) {
    Cycle& ev = cycles_[size_t(cycle)];
    ev.events = uint16_t(ev.events | kEvCollision);
    // With plain off and an event outside kEvLineZeroOnly, planStep returns kStepGeneral for each
    // variant. The event is kept in cycles_, so it outlives a rebuild for another mask.
    ev.plain = false;
    setStep(cycle, dmaMask, variant);
}

void VicCyclePlan::collisionApplied(int cycle, uint8_t dmaMask, Variant variant) {
    Cycle& ev = cycles_[size_t(cycle)];
    ev.events = uint16_t(ev.events & ~kEvCollision);
    ev.plain = ev.events == 0;
    setStep(cycle, dmaMask, variant);
}

void VicCyclePlan::clearCollisions(uint8_t dmaMask, Variant variant) {
    for (Cycle& ev : cycles_) {
        ev.events = uint16_t(ev.events & ~kEvCollision);
        ev.plain = ev.events == 0;
    }
    rebuild(dmaMask, variant);
}

VicBusCycleInfo VicCyclePlan::record(const VicTiming& timing, int c, bool ownerBad, bool liveBad, uint8_t dma,
                                     const std::array<uint8_t, 8>& mcBase) const {
    VicBusCycleInfo info;
    const int n = timing.cyclesPerLine;
    auto eq = [&](int a, int b) { return timing.wrapCycle(a) == timing.wrapCycle(b); };
    if (ownerBad && c >= timing.matrixFetchFirst && c <= timing.matrixFetchLast) {
        info.owner = VicBusSlot::CharMatrix;
    } else {
        // The pointer is fetched with or without DMA and owns its cycle either way; the slot's
        // second cycle has a sprite owner only when DMA runs.
        for (int i = 0; i < 8; ++i) {
            const int p = timing.spritePointerCycle[i];
            if (eq(c, p)) {
                info.owner = VicBusSlot(int(VicBusSlot::SpritePtr0) + i);
                break;
            }
            if ((dma >> i & 1) && eq(c, p + 1)) {
                info.owner = VicBusSlot(int(VicBusSlot::SpriteData0) + i);
                break;
            }
        }
    }
    const int bwf = timing.badlineWindowFirst;
    info.badlineWarning = liveBad && c >= bwf - 3 && c <= bwf - 1;
    info.badlineHold = liveBad && c >= bwf && c <= timing.badlineWindowLast;
    info.badlineSteal = liveBad && info.owner == VicBusSlot::CharMatrix;
    for (int i = 0; i < 8; ++i) {
        if (!(dma >> i & 1)) continue;
        const int p = timing.spritePointerCycle[i];
        // Both flags can be set in one cycle: with DMA on and pointers in cycles 57 and 59, cycle
        // 58 ends the first slot and lies in the second one's warning.
        if (eq(c, p - 3) || eq(c, p - 2) || eq(c, p - 1)) info.spriteWarning = true;
        if (eq(c, p) || eq(c, p + 1)) info.spriteSteal = true;
    }
    info.spriteAecSteal = info.spriteSteal;
    info.refresh = cycles_[size_t(c)].refreshAccess >= 0;
    info.baLow = info.badlineWarning || info.badlineHold || info.spriteWarning || info.spriteSteal;
    info.aecLow = info.badlineSteal || info.spriteAecSteal;
    info.lastCycle = c == n - 1;

    const int slot = int(info.owner);
    if (slot >= int(VicBusSlot::SpriteData0)) {
        const int i = slot - int(VicBusSlot::SpriteData0);
        info.spriteIndex = i;
        // The byte counter of the cycle's first access: bytes 1 and 2 of the row here, byte 0 in
        // the pointer cycle's phi2.
        info.spriteByte = (mcBase[size_t(i)] + cycles_[size_t(c)].dataByte) & 0x3F;
        info.fetchKind = VicFetchKind::SPRITEDATA;
    } else if (slot >= int(VicBusSlot::SpritePtr0)) {
        const int i = slot - int(VicBusSlot::SpritePtr0);
        const bool spriteDma = dma >> i & 1;
        info.spriteIndex = i;
        if (spriteDma) info.spriteByte = mcBase[size_t(i)];
        info.fetchKind = spriteDma ? VicFetchKind::SPRITEPTR
                                   : (info.refresh ? VicFetchKind::REFRESH
                                                   : (info.baLow || info.aecLow ? VicFetchKind::IDLE : VicFetchKind::CPU));
    } else if (info.owner == VicBusSlot::CharMatrix) {
        info.fetchKind = VicFetchKind::BADLINE;
    } else {
        info.fetchKind = info.refresh ? VicFetchKind::REFRESH
                                      : (info.baLow || info.aecLow ? VicFetchKind::IDLE : VicFetchKind::CPU);
    }
    return info;
}
