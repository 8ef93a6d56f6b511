#include "iec/IECDriveClock.h"

#include <algorithm>
#include <cmath>

#include "iec/Drive.h"
#include "iec/IECBUS.h"

void IECDriveClock::setC64ClockHz(double hz) {
    if (hz <= 0) return;
    catchUp();
    c64ClockHz = hz;
    refreshSteps();
}

void IECDriveClock::refreshSteps() {
    const auto millihertz = [](double hz) { return hz > 0 ? int64_t(std::llround(hz * 1000.0)) : int64_t(0); };
    const int64_t machine = std::max<int64_t>(millihertz(c64ClockHz), 1);
    std::vector<IECDevice>& entries = devices->entries();
    for (IECDevice& entry : entries) {
        entry.driveRate = entry.drive != nullptr ? millihertz(entry.drive->clockHz()) : 0;
        entry.machineRate = machine;
        entry.accumulator = std::min(entry.accumulator, machine - 1);
    }
    hasDevices = !entries.empty();
    deferring = entries.size() == 1 && entries[0].drive != nullptr && entries[0].drive->runsDeferred();
}

void IECDriveClock::reset() {
    deferredCycles = 0;
    for (IECDevice& entry : devices->entries()) entry.accumulator = 0;
}

// Every change of a pull, of the C64's lines or of SRQ re-resolves and announces at once
// (setPeripheral*, setC64*), so the lines are current after every drive cycle without resolving them
// again there, and no device is asked anything per cycle. After the step CIA2 hears the SRQ level
// when it differs from the level CIA2 last saw (the only case in which the report changes anything).
void IECDriveClock::tickDevices(uint32_t cycles) {
    std::vector<IECDevice>& entries = devices->entries();
    for (uint32_t cycle = 0; cycle < cycles; ++cycle) {
        for (size_t i = 0; i < entries.size(); ++i) {
            IECDevice& entry = entries[i];
            if (entry.drive == nullptr) continue;
            entry.accumulator += entry.driveRate;
            if (entry.accumulator < entry.machineRate) continue;
            // A drive as fast as the machine owes one or two cycles here; they run in one call.
            uint32_t owed = 0;
            do {
                entry.accumulator -= entry.machineRate;
                ++owed;
            } while (entry.accumulator >= entry.machineRate);
            entry.drive->tick(owed);
        }
    }
    bus->reportSrq();
}

// The same drive cycles tickDevices would have run over these machine cycles, in one call.
// With a lead, the drive cycles up to that fraction of a machine cycle past the count (or before
// it); the accumulator keeps what a lead ran early or held back, so the drive's clock stays exact.
void IECDriveClock::runDeferred(int32_t lead) {
    const uint32_t cycles = deferredCycles;
    deferredCycles = 0;
    IECDevice& entry = devices->entries()[0];
    entry.accumulator += int64_t(cycles) * entry.driveRate;
    const int64_t reach = entry.accumulator + entry.driveRate * lead / 1000;
    if (reach >= entry.machineRate) {
        const int64_t owed = reach / entry.machineRate;
        entry.accumulator -= owed * entry.machineRate;
        entry.drive->tick(uint32_t(owed));
    }
    bus->reportSrq();
}
