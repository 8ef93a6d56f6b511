#pragma once

#include <cstdint>
#include <map>
#include <vector>

class StateReader;
class StateWriter;
struct ChunkHeader;

class CIA2;
class Peripheral;

enum class IECBusState : uint32_t { IDLE = 0, ATTENTION = 1, TALK = 2, LISTEN = 3, UNLISTEN = 4, UNTALK = 5 };

// The serial bus between the C64 and its devices: open-collector ATN, CLK, DATA and SRQ lines
// (level true = released/high), the device table and the command level that CIA2's decoder drives.
class Drive;
class IECBUS {
public:
    IECBUS();

    void reset();

    // Device table.
    void attach(int deviceNumber, Peripheral* peripheral);
    void detach(int deviceNumber);
    Peripheral* findDevice(uint8_t deviceNumber) const;

    // C64 side: the levels CIA2's port A leaves on the lines (true = released). Re-resolves and
    // notifies CIA2 and every device of each line that changed, on every call.
    void setC64Lines(bool atnReleased, bool clkReleased, bool dataReleased);

    // Device side: a device pulls (low = true) or releases a line.
    void setPeripheralClk(Peripheral* peripheral, bool low);
    void setPeripheralData(Peripheral* peripheral, bool low);
    void setPeripheralAtn(Peripheral* peripheral, bool low);

    // Re-evaluates SRQ from the devices and reports the level to CIA2 (every call, changed or not).
    void updateSrq();

    // Command level; all five do nothing while romControlledProtocol is set.
    void listen(uint8_t deviceNumber);
    void unlisten(uint8_t deviceNumber = 0);
    void talk(uint8_t deviceNumber);
    void untalk(uint8_t deviceNumber = 0);
    void sendSecondary(uint8_t deviceNumber, uint8_t secondary);

    IECBusState busState = IECBusState::IDLE;
    CIA2* cia2 = nullptr;
    Peripheral* talker = nullptr;
    bool atnLevel = true;
    bool clkLevel = true;
    bool dataLevel = true;
    bool srqLevel = true;
    bool c64AtnLow = false;
    bool c64ClkLow = false;
    bool c64DataLow = false;
    bool anyDeviceClkLow = false;
    bool anyDeviceDataLow = false;
    bool anyDeviceAtnLow = false;
    std::map<Peripheral*, bool> clkPulls;
    std::map<Peripheral*, bool> dataPulls;
    std::map<Peripheral*, bool> atnPulls;
    bool romControlledProtocol = false;
    std::map<int, Peripheral*> devices;
    std::vector<Peripheral*> listeners;

    // ---- Drive clocking and saved state ----
    // The machine clock against which the drives are paced.
    void setC64ClockHz(double hz) { c64ClockHz = hz; }
    // Advances every attached drive by its own clock's share of this many machine cycles. Without
    // devices nothing but CIA2 moves the lines, and its writes re-resolve them at once.
    void tick(uint32_t cycles) {
        if (!devices.empty()) tickDevices(cycles);
    }
    void tickDevices(uint32_t cycles);
    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);
    void resetDriveClocks();

    double c64ClockHz = 1022727.0;
    bool lastClkLevel = true;
    struct DriveClock {
        Drive* drive;
        double accumulator;
    };
    // The attached drives in device-number order, found at attach time so that the per-cycle loop
    // makes no type query and no lookup.
    std::vector<DriveClock> driveClocks;
    void rebuildDriveClocks();
    // ---- end of drive clocking ----

private:
    void resolveLines();
    void updateLines();
    bool isAttached(const Peripheral* peripheral) const;
};
