#pragma once

#include <cstdint>

class IECBUS;
class IECDeviceTable;

// Paces the drives on the serial bus against the machine's clock. Each drive runs its own clock's
// share of the machine cycles; a lone drive that allows it runs behind: its cycles are owed here and
// run in one go when the machine next writes or reads the lines (catchUp), so that it runs whole
// instructions at a time. emulator-early paces drives in whole multiples of the machine cycle.
class IECDriveClock {
public:
    static constexpr uint32_t kMaxDeferredCycles = 20000;

    // The bus whose devices it runs; set once by the bus.
    void wire(IECBUS* owner, IECDeviceTable* table) {
        bus = owner;
        devices = table;
    }
    // The machine clock against which the drives are paced; ignored unless positive.
    void setC64ClockHz(double hz);
    // Every drive's rate taken again after a device came or went or the machine clock changed.
    void refreshSteps();
    // No cycle owed, every drive on a cycle's edge.
    void reset();

    // Advances every attached drive by its own clock's share of this many machine cycles. Without
    // devices nothing but CIA2 moves the lines, and its writes re-resolve them at once.
    void tick(uint32_t cycles) {
        if (!hasDevices) return;
        if (!deferring) {
            tickDevices(cycles);
            return;
        }
        deferredCycles += cycles;
        if (deferredCycles >= kMaxDeferredCycles) runDeferred();
    }
    // Brings the drives up to the machine's cycle: before the machine looks at or changes the lines,
    // and before anyone looks at a drive.
    void catchUp() {
        bankRunClock();
        if (deferredCycles != 0) runDeferred();
    }
    // The lines take time between the two ends: a level CIA2 writes reaches the drive's port some
    // way into the machine's next cycle, and CIA2 reads the level a drive wrote only once it has
    // come through. A lone drive running behind is brought up to where the change arrives (a write:
    // a little past the machine's cycle) or to the last drive cycle whose output CIA2 can already
    // see (a read: a little before it). Several drives run in step with the machine and see the
    // lines at the cycle itself.
    void catchUpForWrite() {
        bankRunClock();
        if (deferring) runDeferred(kWriteArrival);
    }
    void catchUpForRead() {
        bankRunClock();
        if (deferring) runDeferred(-kReadSettle);
    }

    // ---- The run loop's clock ----
    // While a frame runs, the run loop makes no call per cycle: the bus reads the loop's count (null
    // unbinds). A lone drive running behind owes the cycles the count moved on, run at the next
    // catchUp; a bus with several drives is due at every step and runs them in runStep.
    void bindRunClock(const uint64_t* now) {
        bankRunClock();
        runClock = now;
        clockMark = now != nullptr ? *now : 0;
    }
    // The loop's step of `cycles` that brought its count where it stands: what tick(cycles) does.
    void runStep(uint32_t cycles) {
        if (!hasDevices) return;
        if (deferring) {
            bankRunClock();
            if (deferredCycles >= kMaxDeferredCycles) runDeferred();
            return;
        }
        clockMark = *runClock;
        tickDevices(cycles);
    }
    // The loop's count from which it has to call runStep: never without devices, when the owed
    // cycles reach the most a drive may run behind, or at every step.
    uint64_t dueAt() const {
        if (!hasDevices) return UINT64_MAX;
        if (!deferring) return 0;
        return clockMark + (deferredCycles < kMaxDeferredCycles ? kMaxDeferredCycles - deferredCycles : 0);
    }
    void tickDevices(uint32_t cycles);

    // The machine cycles a deferred drive still owes, as the saved state keeps them; a bus that
    // does not defer owes none.
    uint32_t owedCycles() const { return deferredCycles; }
    void restoreOwedCycles(uint32_t cycles) { deferredCycles = deferring ? cycles : 0; }

    double c64ClockHz = 1022727.0;

    // A drive's clock phase (its accumulator) as runs leave it: a run brought forward to a write's
    // arrival leaves it up to that lead below zero, one held back to a read's settling time up to
    // that much above a whole machine cycle. Rates in millihertz; the limit is exclusive.
    static constexpr int64_t lowestPhase(int64_t driveRate) { return -(driveRate * kWriteArrival / 1000); }
    static constexpr int64_t phaseLimit(int64_t machineRate, int64_t driveRate) {
        return machineRate + driveRate * kReadSettle / 1000;
    }
    // The fastest clocks the bus paces: a 1581's 2 MHz against an NTSC machine.
    static constexpr int64_t kFastestDriveRate = 2000000000;
    static constexpr int64_t kFastestMachineRate = 1022727000;

private:
    // Runs the owed drive cycles up to `lead` thousandths of a machine cycle past (or, negative,
    // before) the machine's count.
    void runDeferred(int32_t lead = 0);
    void bankRunClock() {
        if (runClock == nullptr) return;
        if (deferring) deferredCycles += static_cast<uint32_t>(*runClock - clockMark);
        clockMark = *runClock;
    }

    // The delays of the lines in thousandths of a machine cycle: CIA2's port to the drive's VIA
    // input, and the drive's output to CIA2's input. Together they make the round trip a C64
    // measures against a 1541 (a line pulled, the drive's answer read back) about 0.85 cycles
    // longer than the two programs' own cycles.
    static constexpr int32_t kWriteArrival = 470;
    static constexpr int32_t kReadSettle = 400;

    IECBUS* bus = nullptr;
    IECDeviceTable* devices = nullptr;
    // Whether any device is attached, kept by refreshSteps so the per-step tests read one flag.
    bool hasDevices = false;
    // The run loop's count while a frame runs (null otherwise) and the count the bus has taken.
    const uint64_t* runClock = nullptr;
    uint64_t clockMark = 0;
    bool deferring = false;
    uint32_t deferredCycles = 0;
};
