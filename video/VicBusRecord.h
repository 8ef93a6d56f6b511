#pragma once

#include "video/Vic.h"
#include "video/VicCyclePlan.h"

// The monitor's record of one position of the bus, from the cycle plan and the chip's state.
class VicBusRecord {
public:
    // Owner, bus lines, fetch kind, sprite, and the plan's event markers and matrix column.
    static VicBusCycleInfo of(const Vic& vic, int raster, int cycle);

    // Owner, bus flags, fetch kind and sprite of one position, without markers and matrix column.
    // `currentLineBad` is the bad-line verdict that gives the line now running its c-access owners.
    static VicBusCycleInfo slot(const Vic& vic, int raster, int cycle, bool currentLineBad) {
        const int lines = vic.timing->lines;
        if (raster < 0 || raster >= lines || cycle < 0 || cycle >= vic.timing->cyclesPerLine) return VicBusCycleInfo{};
        const bool current = raster == vic.rasterLine;
        const uint8_t d011 = current ? vic.registers.d011 : vic.registerLog.latchedD011(raster);
        const bool liveBad = vic.matrix.condition(raster, lines, d011);
        return vic.plan.record(*vic.timing, cycle, current ? currentLineBad : liveBad, liveBad, vic.sprites.dmaMask(),
                               vic.sprites.mcBases());
    }
};
