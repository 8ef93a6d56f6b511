#include "iec/D1571.h"

// The 1571's line handler, its bus-line resynchronisation and its mount reset: VIA 1 hears the
// lines the bus resolved, a new ATN drops a half-shifted fast-serial byte, and the interrupt line
// follows a new disk at once.

void D1571::lineChanged(BusLine line, bool asserted) {
    switch (line) {
        case BusLine::Atn:
            if (asserted == lineAtnLow) return;
            if (asserted) setClk(false);
            applyLines(asserted, lineClkLow, lineDataLow);
            if (asserted) map.via1.clearShiftIn();
            map.via1.atnEdge(asserted, !asserted);
            break;
        case BusLine::Clk:
            if (asserted == lineClkLow) return;
            applyLines(lineAtnLow, asserted, lineDataLow);
            map.via1.clockEdge(!asserted);
            break;
        case BusLine::Data:
            if (asserted == lineDataLow) return;
            applyLines(lineAtnLow, lineClkLow, asserted);
            break;
    }
}

void D1571::syncBusLines() {
    if (bus != nullptr) applyLines(!bus->atnLevel, !bus->clkLevel, !bus->dataLevel);
    else map.via1.setBusInputs(lineAtnLow, lineClkLow, lineDataLow);
}

// VIA 1's pins came with its payload; the levels it compares the next change with did not.
void D1571::takeStoredLines() { map.via1.takeStoredLevels(lineAtnLow, lineClkLow); }

void D1571::resetForNewDisk() {
    clearForNewDisk();
    syncBusLines();
    updateIrq();
}
