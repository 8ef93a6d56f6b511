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
        if (deferredCycles != 0) runDeferred();
    }
    void tickDevices(uint32_t cycles);
    void resetDriveClocks();

    // ---- Reports and saved state ----
    IECBusSnapshot snapshot() const;
    std::string dumpPhysicalBus() const;
    void dumpState(const std::string& tag) const;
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
    // One attached device: its pulls as last reported and its drive clock.
    struct Attached {
        int number = 0;
        Peripheral* device = nullptr;
        Drive* drive = nullptr;  // null for a device that is not a drive
        // Drive clock against machine clock as whole millihertz: each machine cycle adds `driveRate`
        // and every `machineRate` taken out is one drive cycle, so the ratio holds exactly.
        uint64_t accumulator = 0;
        uint64_t driveRate = 0;
        uint64_t machineRate = 1;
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

    void runDeferred();

    static constexpr uint32_t kMaxDeferredCycles = 20000;
    bool deferring = false;
    uint32_t deferredCycles = 0;
    std::vector<Attached> attached;  // ascending device number
    uint32_t clkPullCount = 0;
    uint32_t dataPullCount = 0;
    uint32_t atnPullCount = 0;
};
