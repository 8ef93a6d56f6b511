#pragma once

#include <cstdint>

#include "iec/ComputerSerialPort.h"
#include "iec/IECBusChunk.h"
#include "iec/IECCommandLevel.h"
#include "iec/IECDeviceTable.h"
#include "iec/IECDriveClock.h"
#include "iec/IECLines.h"
#include "iec/PeripheralBus.h"

class StateReader;
class StateWriter;
struct ChunkHeader;

class Peripheral;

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

// The serial bus between the C64 and its devices. Its parts: the open-collector ATN, CLK, DATA
// lines (IECLines, level true = released/high) with SRQ kept here, the device table (IECDeviceTable),
// the pacing of the drives against the machine (IECDriveClock), the command level that CIA2's
// decoder drives (IECCommandLevel) and the saved state (IECBusChunk). The bus wires them: every change
// of a pull is resolved and announced to CIA2 and the devices at once.
class IECBUS final : public PeripheralBus {
public:
    IECBUS();

    void reset();

    // ---- Device table ----
    void attach(int deviceNumber, Peripheral* peripheral);
    void detach(int deviceNumber) override;

    // ---- C64 side: the levels CIA2's port A leaves on the lines (true = released) ----
    void setC64Lines(bool atnReleased, bool clkReleased, bool dataReleased);
    void setC64Atn(bool released);
    void setC64Clk(bool released);
    void setC64Data(bool released);

    // ---- Device side: a device pulls (low = true) or releases a line ----
    void setPeripheralClk(Peripheral* peripheral, bool low) override { setPull(peripheral, IECLine::Clk, low); }
    void setPeripheralData(Peripheral* peripheral, bool low) override { setPull(peripheral, IECLine::Data, low); }
    void setPeripheralAtn(Peripheral* peripheral, bool low) override { setPull(peripheral, IECLine::Atn, low); }
    // SRQ belongs to the talker: the first device to drive it without a talker becomes one.
    void setPeripheralSrq(Peripheral* peripheral, uint8_t value) override;

    // Re-resolves the lines and announces each line that changed to CIA2 and the devices.
    void updateLines();
    // Re-evaluates SRQ from the devices and reports the level to CIA2 (every call, changed or not).
    void updateSrq();
    // Reports the level last evaluated to CIA2 when CIA2 has not seen it yet.
    void reportSrq() {
        if (cia2 != nullptr && cia2->previousSrqLevel != srqLevel) cia2->onSRQChanged(srqLevel);
    }
    void setSrqLevel(bool level);

    // Nobody talks or listens any more on the command level.
    void endTalkAndListen() override {
        commands.untalk();
        commands.unlisten();
    }

    // ---- Drive clocking (driveClock has the rest) ----
    void tick(uint32_t cycles) { driveClock.tick(cycles); }
    void catchUp() { driveClock.catchUp(); }
    // Every drive clock back on a cycle's edge with nothing owed.
    void resetDriveClocks();

    // ---- Report (IECBusReport makes the text) and saved state (IECBusChunk) ----
    IECBusSnapshot snapshot() const;
    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);
    // Once every device a loaded state brings is in: see IECBusChunk::settleNamed.
    void settleLoadedDevices() { IECBusChunk::settleNamed(*this); }

    // The computer's end of the bus (the machine's CIA2).
    ComputerSerialPort* cia2 = nullptr;
    // While a saved state is put in (or a refused one taken out again) the devices hear no line
    // change: each takes its view of the lines from its own chunk, and the lines move on the way
    // there in ways the saved machine never saw (a drive's chips driving its outputs as they load).
    bool devicesDeaf = false;
    IECLines lines;
    IECDeviceTable devices;
    IECCommandLevel commands;
    IECDriveClock driveClock;

private:
    friend class IECBusChunk;

    // What the last loaded chunk named by device number.
    IECBusChunk::Named named;

    void setPull(Peripheral* peripheral, IECLine line, bool low) {
        IECDevice* entry = devices.entryOf(peripheral);
        if (entry == nullptr) return;
        lines.pull(*entry, line, low);
        updateLines();
    }
    // The C64's ATN output also says whether the command level is under attention.
    void noteC64Atn() { commands.busState = lines.c64AtnLow ? IECBusState::ATTENTION : IECBusState::IDLE; }
    void refreshSrq();
    // Every device hears the levels as they stand.
    void announceToDevices();
    void notifyDevices(void (Peripheral::*changed)(bool), bool asserted);
};
