#pragma once

#include <cstdint>

#include "video/VicCyclePlan.h"
#include "video/VicTiming.h"

// Which events the cycle loop runs in a cycle whose plan holds any: the plan's own.
struct VicCycleEvents {
    static uint16_t of(const VicCyclePlan::Cycle& cycle, int, const VicTiming&) { return cycle.events; }
};
