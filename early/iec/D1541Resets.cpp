#include "iec/D1541.h"
#include "iec/IECBUS.h"

// The earlier 1541 leaves the interrupt line to the next drive cycle after a reset or a new disk. A
// reset hands VIA 1 the bus's lines without storing them in the drive (VIA 1 was just reset, so it
// only records them); a resynchronisation hands it the levels the drive stored, without the bus.

void D1541::reset() {
    resetDriveState();
    const bool onBus = bus != nullptr;
    map.via1.setBusInputs(onBus && !bus->atnLevel, onBus && !bus->clkLevel, onBus && !bus->dataLevel);
}

void D1541::resetForNewDisk() {
    clearForNewDisk();
    syncBusLines();
}

void D1541::syncBusLines() { map.via1.setBusInputs(lineAtnLow, lineClkLow, lineDataLow); }

void D1541::takeStoredLines() { syncBusLines(); }
