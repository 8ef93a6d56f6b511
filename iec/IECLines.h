#pragma once

#include <cstdint>
#include <vector>

#include "iec/IECDeviceTable.h"
#include "iec/PeripheralBus.h"

enum class IECLine : uint8_t { Atn, Clk, Data };

// The open-collector ATN, CLK and DATA lines: what the C64 pulls, how many devices pull each line,
// and the level that wiring leaves. Each line keeps a count of the devices pulling it, so resolving
// the lines (after every drive cycle) costs the same however many devices hang on the bus.
class IECLines {
public:
    // A device's pull of a line as it reports it; the count moves only when the pull changes.
    void pull(IECDevice& entry, IECLine line, bool low) {
        bool& flag = line == IECLine::Clk ? entry.clkPull : line == IECLine::Data ? entry.dataPull : entry.atnPull;
        uint32_t& count = line == IECLine::Clk ? clkPullCount : line == IECLine::Data ? dataPullCount : atnPullCount;
        if (flag == low) return;
        flag = low;
        count = low ? count + 1 : count - 1;
    }
    // The counts taken again from every device's flags.
    void recount(const std::vector<IECDevice>& entries);
    // The levels the pulls leave, written into the bus's level fields (true = released).
    void resolve(PeripheralBus& levels) {
        anyDeviceClkLow = clkPullCount != 0;
        anyDeviceDataLow = dataPullCount != 0;
        anyDeviceAtnLow = atnPullCount != 0;
        levels.clkLevel = !(anyDeviceClkLow || c64ClkLow);
        levels.atnLevel = !(anyDeviceAtnLow || c64AtnLow);
        levels.dataLevel = !(anyDeviceDataLow || c64DataLow);
    }

    bool c64AtnLow = false;
    bool c64ClkLow = false;
    bool c64DataLow = false;
    bool anyDeviceClkLow = false;
    bool anyDeviceDataLow = false;
    bool anyDeviceAtnLow = false;
    // The CLK level when the drive clocks were last reset; kept in the saved state.
    bool lastClkLevel = true;
    uint32_t clkPullCount = 0;
    uint32_t dataPullCount = 0;
    uint32_t atnPullCount = 0;
};
