#include "iec/D1571.h"

// The earlier 1571's ATN and CLK handlers, resynchronisation and mount reset: ATN reaches CA1 as an
// edge and each CLK release the fast-serial shift register; a resynchronisation hands VIA 1 the
// levels the drive stored, without reading the bus; a new disk leaves the interrupt line to the
// next drive cycle.

void D1571::atnChanged(bool asserted) {
    if (asserted == lineAtnLow) return;
    if (asserted) setClk(false);
    applyLines(asserted, lineClkLow, lineDataLow);
    map.via1.edgeCA1(asserted, !asserted);
}

void D1571::clkChanged(bool asserted) {
    if (asserted == lineClkLow) return;
    applyLines(lineAtnLow, asserted, lineDataLow);
    map.via1.shiftInBit(!asserted, asserted);
}

void D1571::syncBusLines() { map.via1.setBusInputs(lineAtnLow, lineClkLow, lineDataLow); }

void D1571::resetForNewDisk() {
    clearForNewDisk();
    syncBusLines();
}
