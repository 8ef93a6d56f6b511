#pragma once

#include <cstdint>

#include "video/VicCyclePlan.h"
#include "video/VicTiming.h"

// Which events the cycle loop runs in a cycle whose plan holds any, the earlier way: found by their
// cycle numbers (sprite 0's pointer cycle on the 6569 as the sprites' checks and display event on both
// chips), with no re-arm of the light-pen latch.
struct VicCycleEvents {
    static uint16_t of(const VicCyclePlan::Cycle&, int cycle, const VicTiming& timing) {
        uint16_t events = 0;
        switch (cycle) {
        case 0: events = VicCyclePlan::kEvCycle0; break;
        case 1: events = VicCyclePlan::kEvLineZeroCompare; break;
        case 13: events = VicCyclePlan::kEvCycle14; break;
        case 14: events = VicCyclePlan::kEvMcBase2; break;
        case 15: events = VicCyclePlan::kEvMcBase1 | VicCyclePlan::kEvPredict; break;
        case 54: events = VicCyclePlan::kEvSpriteCheck1; break;
        case 55: events = VicCyclePlan::kEvSpriteCheck2; break;
        case 57: events = VicCyclePlan::kEvSpriteDisplay | VicCyclePlan::kEvCycle58; break;
        default: break;
        }
        if (cycle == VicCyclePlan::spriteLookAheadCycle(timing)) events |= VicCyclePlan::kEvPredictSprites;
        if (cycle == timing.badlineWindowFirst) events |= VicCyclePlan::kEvLatch;
        if (cycle == timing.cyclesPerLine - 1) events |= VicCyclePlan::kEvLast;
        return events;
    }
};
