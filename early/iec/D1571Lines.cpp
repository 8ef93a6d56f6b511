#include "iec/D1571.h"

// The earlier 1571's line handler, resynchronisation and mount reset: ATN reaches CA1 as an edge
// and each CLK release the fast-serial shift register; a resynchronisation hands VIA 1 the levels
// the drive stored, without reading the bus; a new disk leaves the interrupt line to the next drive
// cycle.

void D1571::lineChanged(BusLine line, bool asserted) {
    switch (line) {
        case BusLine::Atn:
            if (asserted == lineAtnLow) return;
            if (asserted) setClk(false);
            applyLines(asserted, lineClkLow, lineDataLow);
            map.via1.edgeCA1(asserted, !asserted);
            break;
        case BusLine::Clk:
            if (asserted == lineClkLow) return;
            applyLines(lineAtnLow, asserted, lineDataLow);
            map.via1.shiftInBit(!asserted, asserted);
            break;
        case BusLine::Data:
            if (asserted == lineDataLow) return;
            applyLines(lineAtnLow, lineClkLow, asserted);
            break;
    }
}

void D1571::syncBusLines() { map.via1.setBusInputs(lineAtnLow, lineClkLow, lineDataLow); }

void D1571::takeStoredLines() { syncBusLines(); }

void D1571::resetForNewDisk() {
    clearForNewDisk();
    syncBusLines();
}
