#include "iec/D1541.h"

// The 1541's reset and mount reset end by reading the bus lines into VIA 1 and recomputing the
// interrupt line.

void D1541::reset() {
    resetDriveState();
    syncBusLines();
    chips.refreshIrq();
}

void D1541::resetForNewDisk() {
    clearForNewDisk();
    syncBusLines();
    chips.refreshIrq();
}

// VIA 1 keeps its pins and the levels it compares the next change with in its own payload.
void D1541::takeStoredLines() {}

void D1541::syncBusLines() {
    if (bus != nullptr) applyLines(!bus->atnLevel, !bus->clkLevel, !bus->dataLevel);
    else applyLines(lineAtnLow, lineClkLow, lineDataLow);
}
