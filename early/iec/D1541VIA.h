#pragma once

#include <cstddef>
#include <cstdint>

#include "iec/DriveVIABase.h"
#include "iec/GCRHeadPort.h"
#include "iec/ViaQuietCycles.h"
#include "iec/Via6522ControlLines.h"
#include "iec/Via6522Ports.h"

class D1541;
class Drive;
class StateReader;
class StateWriter;

// A complete 6522 as the 1541 wires its two VIAs. Role 1 ($1800) is the serial port: DATA, CLK and
// ATN in and out on port B, the ATN acknowledge, the device-number jumpers, ATN on CA1, and a shift
// register that takes a bit on each CLK release. Role 2 ($1C00) is the disk controller: stepper,
// motor, lamp, density, write protect and SYNC on port B, the GCR byte on port A, byte ready on CA1
// and the processor's SO, read or write mode from DDRA and PCR.
//
// Timer 1 starts one cycle after its high-byte write and flags every time it reaches zero: in one-shot
// mode it counts on through $FFFF and flags again 65536 cycles later.
class D1541VIA final : public DriveVIABase, public GCRHeadPort, public Via6522Ports {
public:
    static constexpr uint32_t kPayloadVersion = 1;
    static constexpr size_t kPayloadSize = 63;

    D1541VIA();

    // Role 1 = serial port, 2 = disk controller; role work needs the drive to be a 1541.
    void attach(Drive* owner, int32_t viaRole);
    void reset();
    uint8_t readRegister(uint8_t reg);
    void writeRegister(uint8_t reg, uint8_t value);
    // Both timers for `cycles` cycles; the running flags are taken once at the start.
    void tick(uint32_t cycles) {
        const bool t1 = t1Running;
        const bool t2 = t2Running && !(registers[ACR] & 0x20);
        for (uint32_t i = 0; i < cycles; ++i) {
            if (t1) {
                if (!t1WriteDelay && !t1ReloadPending && t1Counter > 1) {
                    --t1Counter;
                    showTimer1();
                } else {
                    stepTimer1();
                }
            }
            if (t2) stepTimer2();
        }
    }
    // Cycles ahead in which tick() cannot change IFR: no counter reaches zero, no load or reload is due.
    uint32_t quietCycles() const {
        return viaQuietCycles(t1Running, t1WriteDelay || t1ReloadPending, t1Counter,
                              t2Running && !(registers[ACR] & 0x20), t2WriteDelay, !t2Fired, t2Counter);
    }
    // tick(cycles) for at most quietCycles() cycles: the counters only count.
    void skipQuiet(uint32_t cycles) {
        if (t1Running) {
            t1Counter = uint16_t(t1Counter - cycles);
            showTimer1();
        }
        if (t2Running && !(registers[ACR] & 0x20)) {
            t2Counter = uint16_t(t2Counter - cycles);
            showTimer2();
        }
    }

    // ---- Serial side (role 1); true = the line is asserted ----
    void setBusInputs(bool atn, bool clk, bool data);
    void updateSerialOutputs();
    void resetSerialState();
    void resetShiftIn();
    void shiftInBit(bool edge);
    bool atnAckDisabled() const { return !(registers[DDRB] & 0x10) || (registers[ORB] & 0x10); }

    // ---- Disk side (role 2) ----
    void onDiskByte(uint8_t value, bool syncByte);
    void signalByteReady();
    void clearByteReady() override;
    void resetDiskLatch();
    void reapplyWriteMode();

    bool irqActive() const override { return interruptActive(); }
    ViaRegisterView registerView() const override { return registerFile(); }
    uint32_t portView() const override;

    // The untagged payload inside the drive's chunk (kPayloadSize bytes). A refused payload (other
    // version, other role, a count past a byte, a short read) changes nothing.
    void saveState(StateWriter& writer) const;
    bool loadState(StateReader& reader);

    // The surface's side of the head.
    void diskByteArrived(uint8_t value) override { onDiskByte(value, false); }
    void syncChanged(bool found) override { syncSeen = found; }
    void signalWriteReady() override { signalByteReady(); }
    uint8_t writeData() const override { return portValue(registers[ORA], registers[DDRA], portAPins); }

    Drive* drive = nullptr;
    int32_t role = 0;
    uint8_t shiftBuffer = 0;
    uint8_t shiftCount = 0;
    bool shiftSpare = false;
    bool serialSpare = false;
    uint8_t serialSpareByte = 0;
    uint8_t portBPins = 0x7A;
    uint8_t portAPins = 0xFF;
    bool led = false;
    bool syncSeen = false;
    uint8_t diskLatch = 0xFF;
    bool byteReady = false;
    bool atnAckPending = false;
    bool atnAckPull = false;
    bool ackDisabled = false;
    uint16_t t1Counter = 0;
    uint16_t t1Latch = 0;
    bool t1Running = false;
    uint16_t t2Counter = 0;
    uint16_t t2Latch = 0;
    bool t2Running = false;
    bool t1WriteDelay = false;
    bool t1ReloadPending = false;
    bool t1OneShot = false;
    bool t2WriteDelay = false;
    bool t2Fired = false;
    uint8_t t2LatchLow = 0;
    bool busSpare = true;
    bool inputsSeen = false;
    bool lastAtn = false;
    bool lastClk = false;
    bool lastData = false;
    int32_t spareValue = 0;
    // CA1 (ATN on the serial port, byte ready on the disk controller), CA2, CB1 and CB2.
    Via6522ControlLines controlLines;

private:
    void stepTimer1();
    void stepTimer2();
    void showTimer1() {
        registers[T1CL] = uint8_t(t1Counter);
        registers[T1CH] = uint8_t(t1Counter >> 8);
    }
    void showTimer2() {
        registers[T2CL] = uint8_t(t2Counter);
        registers[T2CH] = uint8_t(t2Counter >> 8);
    }
    void clearPortBFlags();
    void clearPortAFlags();
    void setBusPins();
    bool atnAckDriven() const { return !atnAckDisabled(); }
    bool readPayload(StateReader& reader);

    D1541* owner = nullptr;
};
