#include "iec/IECDriveClock.h"

#include <cstdint>

#include "iec/Drive.h"
#include "iec/IECBUS.h"

// The earlier bus has no machine clock: each drive runs a whole multiple of the machine cycles of a
// step (Drive::clockMultiplier), so the 1541 and 1571 run at the machine clock and the 1581 at twice
// it. No per-drive accumulator is kept, so attaching and detaching change no timing.

void IECDriveClock::setC64ClockHz(double) {}

// A drive's multiplier is a constant of its model, kept from its attachment in the entry's rate field.
// A lone drive that allows it is run behind the machine: its steps are summed and run in one call as
// soon as the machine writes or reads the lines (catchUp), at the end of a frame, or after
// kMaxDeferredCycles. Nothing outside the drive can see it between those points, so it runs the same
// cycles with the same inputs as it would step by step, without a call per machine step.
void IECDriveClock::refreshSteps() {
    std::vector<IECDevice>& entries = devices->entries();
    for (IECDevice& entry : entries) entry.driveRate = entry.drive != nullptr ? entry.drive->clockMultiplier() : 0;
    hasDevices = !entries.empty();
    deferring = entries.size() == 1 && entries[0].drive != nullptr && entries[0].drive->runsDeferred();
}

void IECDriveClock::reset() { deferredCycles = 0; }

// SRQ is reported before the first drive and after the last; in between each drive runs its whole
// share in one call, in ascending device number. Every change of a pull or of a machine line, and
// every state load, resolves the lines at once, so between steps they are always resolved: resolving
// them again around the drives would change and announce nothing, and is left out.
void IECDriveClock::tickDevices(uint32_t cycles) {
    bus->updateSrq();
    for (IECDevice& entry : devices->entries()) {
        if (entry.drive == nullptr) continue;
        const uint64_t share = entry.driveRate == 1 ? cycles : uint64_t(cycles) * uint64_t(entry.driveRate);
        entry.drive->tick(uint32_t(share > INT32_MAX ? INT32_MAX : share));
    }
    bus->updateSrq();
}

// The earlier bus runs whole machine cycles: a lead is not kept.
void IECDriveClock::runDeferred(int32_t) {
    const uint32_t cycles = deferredCycles;
    deferredCycles = 0;
    if (cycles != 0) tickDevices(cycles);
}
