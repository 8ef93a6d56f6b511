#pragma once

#include <cstddef>
#include <cstdint>

#include "iec/DriveVIABase.h"
#include "iec/GCRHeadPort.h"
#include "iec/ViaQuietCycles.h"
#include "iec/Via6522Ports.h"

class D1571;
class Drive;
class StateReader;
class StateWriter;

// A 6522 as the 1571 wires its two VIAs, with a core of its own: timer 1 counts straight from its
// register writes (no load delay), reloads in the cycle it reaches zero or stops, and timer 2 stops
// after its flag. Role 1 ($1800) is the serial port: DATA, CLK and ATN on port B, the ATN acknowledge
// (DATA pulled while PB4 is an output driven low and ATN is asserted), the device-number jumpers, and
// on port A the track-0 sensor, byte ready, the fast-serial line, side select and the 2 MHz switch;
// its shift register takes a bit on each CLK release in fast-serial input mode. Role 2 ($1C00) is the
// GCR disk controller: stepper, motor, lamp, density, write protect and SYNC on port B, the disk byte
// on port A, byte ready on CA1 and the processor's SO.
class D1571VIA final : public DriveVIABase, public GCRHeadPort, public Via6522Ports {
public:
    static constexpr uint32_t kPayloadVersion = 1;
    static constexpr size_t kPayloadSize = 40;

    D1571VIA();

    // Role 1 = serial port, 2 = disk controller; role work needs the drive to be a 1571.
    void attach(Drive* owner, int32_t viaRole);
    void reset();
    uint8_t readRegister(uint8_t reg);
    void writeRegister(uint8_t reg, uint8_t value);
    // Both timers for `cycles` cycles; a stopped or zero counter stands still.
    void tick(uint32_t cycles) {
        if (t1Running) tickTimer1(cycles);
        if (t2Running) tickTimer2(cycles);
    }
    // Cycles ahead in which tick() cannot change IFR: no running counter reaches zero.
    uint32_t quietCycles() const {
        return viaQuietCycles(t1Running && t1Counter != 0, false, t1Counter, t2Running && t2Counter != 0, false, true,
                              t2Counter);
    }
    // tick(cycles) for at most quietCycles() cycles; the timers already count whole stretches at once.
    void skipQuiet(uint32_t cycles) { tick(cycles); }

    // ---- Serial side (role 1); true = the line is asserted ----
    void setBusInputs(bool atn, bool clk, bool data);
    void updateSerialOutputs();
    void applyPortAOutputs(uint8_t value);
    // CA1 (ATN): `first` counts with PCR bit 0 set, `second` with it clear.
    void edgeCA1(bool first, bool second);
    void shiftInBit(bool clkReleased, bool clkAsserted);

    // ---- Disk side (role 2) ----
    void onDiskByte(uint8_t value, bool syncByte);
    void signalByteReady();
    void clearByteReady() override;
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
    void syncChanged(bool found) override { sync = found; }
    void signalWriteReady() override { signalByteReady(); }
    uint8_t writeData() const override { return portValue(registers[ORA], registers[DDRA], portAPins); }

    Drive* drive = nullptr;
    uint8_t shiftInBuffer = 0;
    uint8_t shiftInCount = 0;
    bool fastSerialInput = false;
    int32_t role = 0;
    uint8_t portBPins = 0;
    uint8_t portAPins = 0;
    bool led = false;
    bool sync = false;
    uint8_t diskLatch = 0xFF;
    bool byteReady = false;
    uint16_t t1Counter = 0;
    uint16_t t1Latch = 0;
    bool t1Running = false;
    uint16_t t2Counter = 0;
    uint16_t t2Latch = 0;
    bool t2Running = false;

private:
    void tickTimer1(uint32_t cycles);
    void tickTimer2(uint32_t cycles);
    void showTimer1() {
        registers[T1CL] = uint8_t(t1Counter);
        registers[T1CH] = uint8_t(t1Counter >> 8);
    }
    void showTimer2() {
        registers[T2CL] = uint8_t(t2Counter);
        registers[T2CH] = uint8_t(t2Counter >> 8);
    }
    uint8_t readPortA(bool takeByte);
    void applyDiskOutputs(uint8_t outputs);
    bool readPayload(StateReader& reader);

    D1571* owner = nullptr;
};
