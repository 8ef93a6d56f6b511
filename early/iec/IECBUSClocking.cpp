#include <cstdint>

#include "iec/Drive.h"
#include "iec/IECBUS.h"

// The earlier bus has no machine clock: each drive runs a whole multiple of the machine cycles of a
// step (Drive::clockMultiplier), so the 1541 and 1571 run at the machine clock and the 1581 at twice
// it. No per-drive accumulator is kept, so attaching and detaching change no timing.

void IECBUS::setC64ClockHz(double) {}

// Every step runs the drives at once: nothing is deferred.
void IECBUS::refreshSteps() { deferring = false; }

void IECBUS::resetDriveClocks() {
    deferredCycles = 0;
    lastClkLevel = clkLevel;
}

// The lines are resolved before the first drive and after the last; in between each drive runs its
// whole share in one call, in ascending device number, and its own line changes re-resolve at once.
void IECBUS::tickDevices(uint32_t cycles) {
    updateSrq();
    updateLines();
    for (Attached& entry : attached) {
        if (entry.drive == nullptr) continue;
        const uint64_t share = uint64_t(cycles) * entry.drive->clockMultiplier();
        entry.drive->tick(uint32_t(share > INT32_MAX ? INT32_MAX : share));
    }
    updateSrq();
    updateLines();
}

void IECBUS::runDeferred() {
    const uint32_t cycles = deferredCycles;
    deferredCycles = 0;
    if (cycles != 0) tickDevices(cycles);
}
