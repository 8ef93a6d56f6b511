#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "iec/ComputerSerialPort.h"
#include "iec/PeripheralBus.h"

class StateReader;
class StateWriter;
struct ChunkHeader;

class Drive;
class Peripheral;

enum class IECBusState : uint32_t { IDLE = 0, ATTENTION = 1, TALK = 2, LISTEN = 3, UNLISTEN = 4, UNTALK = 5 };

// What the monitor's physical-bus report prints from.
struct IECBusSnapshot {
    bool atnLevel = true;
    bool clkLevel = true;
    bool dataLevel = true;
    bool srqLevel = true;
    bool c64AtnLow = false;
    bool c64ClkLow = false;
    bool c64DataLow = false;
    bool anyDeviceAtnLow = false;
    bool anyDeviceClkLow = false;
    bool anyDeviceDataLow = false;
    uint32_t atnPullCount = 0;
    uint32_t clkPullCount = 0;
    uint32_t dataPullCount = 0;
    IECBusState busState = IECBusState::IDLE;
    int32_t talkerDevice = -1;
    uint32_t listenerCount = 0;
};

// The serial bus between the C64 and its devices: open-collector ATN, CLK, DATA and SRQ lines
// (level true = released/high), the device table, the drive clocking and the command level that
// CIA2's decoder drives. Each line keeps a count of the devices pulling it, so resolving the lines
// (after every drive cycle) costs the same however many devices hang on the bus.
class IECBUS final : public PeripheralBus {
public:
    IECBUS();

    void reset();

    // ---- Device table ----
    void attach(int deviceNumber, Peripheral* peripheral);
    void detach(int deviceNumber) override;
    Peripheral* findDevice(uint8_t deviceNumber) const;

    // ---- C64 side: the levels CIA2's port A leaves on the lines (true = released) ----
    void setC64Lines(bool atnReleased, bool clkReleased, bool dataReleased);
    void setC64Atn(bool released);
    void setC64Clk(bool released);
    void setC64Data(bool released);

    // ---- Device side: a device pulls (low = true) or releases a line ----
    void setPeripheralClk(Peripheral* peripheral, bool low) override;
    void setPeripheralData(Peripheral* peripheral, bool low) override;
    void setPeripheralAtn(Peripheral* peripheral, bool low) override;
    // SRQ belongs to the talker: the first device to drive it without a talker becomes one.
    void setPeripheralSrq(Peripheral* peripheral, uint8_t value) override;
    // Whether an attached device pulls the line (false for a device that never reported it).
    bool pullsClk(const Peripheral* peripheral) const;
    bool pullsData(const Peripheral* peripheral) const;
    bool pullsAtn(const Peripheral* peripheral) const;

    // Re-evaluates SRQ from the devices and reports the level to CIA2 (every call, changed or not).
    void updateSrq();
    // Reports the level last evaluated to CIA2 when CIA2 has not seen it yet.
    void reportSrq();
    void setSrqLevel(bool level);

    // ---- Command level; all five do nothing while romControlledProtocol is set ----
    void listen(uint8_t deviceNumber);
    void unlisten(uint8_t deviceNumber = 0);
    void talk(uint8_t deviceNumber);
    void untalk(uint8_t deviceNumber = 0);
    void sendSecondary(uint8_t deviceNumber, uint8_t secondary);
    void endTalkAndListen() override {
        untalk();
        unlisten();
    }

    // ---- Drive clocking ----
    // The machine clock against which the drives are paced; ignored unless positive.
    void setC64ClockHz(double hz);
    // Advances every attached drive by its own clock's share of this many machine cycles. Without
    // devices nothing but CIA2 moves the lines, and its writes re-resolve them at once.
    // A lone drive that allows it runs behind: its cycles are owed here and run in one go when the
    // machine next writes or reads the lines (catchUp), so that it runs whole instructions at a time.
    void tick(uint32_t cycles) {
        if (devices.empty()) return;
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
        if (devices.empty()) return;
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
        if (devices.empty()) return UINT64_MAX;
        if (!deferring) return 0;
        return clockMark + (deferredCycles < kMaxDeferredCycles ? kMaxDeferredCycles - deferredCycles : 0);
    }
    void tickDevices(uint32_t cycles);
    void resetDriveClocks();

    // ---- Report (IECBusReport makes the text) and saved state ----
    IECBusSnapshot snapshot() const;
    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);

    IECBusState busState = IECBusState::IDLE;
    // The computer's end of the bus (the machine's CIA2).
    ComputerSerialPort* cia2 = nullptr;
    Peripheral* talker = nullptr;
    double c64ClockHz = 1022727.0;
    bool c64AtnLow = false;
    bool c64ClkLow = false;
    bool c64DataLow = false;
    bool anyDeviceClkLow = false;
    bool anyDeviceDataLow = false;
    bool anyDeviceAtnLow = false;
    bool lastClkLevel = true;
    bool romControlledProtocol = false;
    std::map<int, Peripheral*> devices;
    std::vector<Peripheral*> listeners;

private:
    static constexpr uint32_t kChunkVersion = 2;
    // One attached device: its pulls as last reported and its drive clock.
    struct Attached {
        int number = 0;
        Peripheral* device = nullptr;
        Drive* drive = nullptr;  // null for a device that is not a drive
        // Drive clock against machine clock as whole millihertz: each machine cycle adds `driveRate`
        // and every `machineRate` taken out is one drive cycle, so the ratio holds exactly.
        // A drive brought up to a line change ahead of the count holds a negative accumulator.
        int64_t accumulator = 0;
        int64_t driveRate = 0;
        int64_t machineRate = 1;
        bool clkPull = false;
        bool dataPull = false;
        bool atnPull = false;
    };

    void resolveLines();
    void updateLines();
    void refreshSrq();
    Attached* entryOf(const Peripheral* peripheral);
    const Attached* entryOf(const Peripheral* peripheral) const;
    void setPull(Peripheral* peripheral, bool Attached::*pull, uint32_t& count, bool low);
    void recountPulls();
    void refreshSteps();
    void notifyDevices(void (Peripheral::*changed)(bool), bool asserted);

    // Runs the owed drive cycles up to `lead` thousandths of a machine cycle past (or, negative,
    // before) the machine's count.
    void runDeferred(int32_t lead = 0);
    void bankRunClock() {
        if (runClock == nullptr) return;
        if (deferring) deferredCycles += static_cast<uint32_t>(*runClock - clockMark);
        clockMark = *runClock;
    }

    static constexpr uint32_t kMaxDeferredCycles = 20000;
    // The delays of the lines in thousandths of a machine cycle: CIA2's port to the drive's VIA
    // input, and the drive's output to CIA2's input. Together they make the round trip a C64
    // measures against a 1541 (a line pulled, the drive's answer read back) about 0.85 cycles
    // longer than the two programs' own cycles.
    static constexpr int32_t kWriteArrival = 470;
    static constexpr int32_t kReadSettle = 400;
    // The run loop's count while a frame runs (null otherwise) and the count the bus has taken.
    const uint64_t* runClock = nullptr;
    uint64_t clockMark = 0;
    bool deferring = false;
    uint32_t deferredCycles = 0;
    std::vector<Attached> attached;  // ascending device number
    uint32_t clkPullCount = 0;
    uint32_t dataPullCount = 0;
    uint32_t atnPullCount = 0;
};
