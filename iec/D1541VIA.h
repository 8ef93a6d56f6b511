#pragma once

#include <cstdint>

#include "iec/DriveVIA6522.h"
#include "iec/GCRHeadPort.h"

class D1541;
class StateReader;
class StateWriter;

// A 6522 wired as the 1541 wires its two VIAs. Role 1 (at $1800) is the serial port: port B carries
// DATA, CLK and ATN in and out, the ATN acknowledge (ATNA) and the device-number jumpers; CA1 is ATN.
// Role 2 (at $1C00) is the disk controller: port B drives stepper, motor, LED and density and senses
// write protect and SYNC; port A carries the GCR bytes; CA1 and the processor's SO mean byte-ready.
class D1541VIA final : public DriveVIA6522, public GCRHeadPort {
public:
    uint8_t readRegister(uint8_t reg);
    void writeRegister(uint8_t reg, uint8_t value);
    uint32_t portView() const override;
    void reset() override;
    void onAttached() override;
    void pcrChanged(uint8_t oldPcr, uint8_t newPcr) override;

    // Serial side (role 1).
    void setBusInputs(bool atnLow, bool clkLow, bool dataLow);
    void updateSerialOutputs();
    void resetShiftIn();
    void resetSerialState();
    void setCa1Level(bool level);

    // Disk side (role 2).
    void diskByteArrived(uint8_t value) override;
    void syncChanged(bool found) override { syncActive = found; }
    void signalWriteReady() override;
    void clearByteReady() override;
    uint8_t writeData() const override;
    void resetDiskLatch();
    // Write mode: port A all outputs, CA2 output high, CB2 output low.
    bool writeModeSelected() const;
    void updateWriteMode();

    void saveState(StateWriter& writer) const;
    bool loadState(StateReader& reader);

    uint8_t shiftBuffer = 0;
    uint8_t shiftCount = 0;
    bool shiftComplete = false;
    bool serialFlag = false;
    uint8_t serialByte = 0;
    bool led = false;
    bool syncActive = false;
    uint8_t readLatch = 0xFF;
    bool byteReady = false;
    bool atnAckArmed = false;
    bool atnAckPull = false;
    bool atnaReleased = false;
    bool linesSeen = false;
    bool prevAtnLow = false;
    bool prevClkLow = false;
    bool prevDataLow = false;
    int32_t serialCounter = 0;
    bool ca1Level = false;
    bool ca2Level = false;
    bool cb1Level = false;
    bool cb2Level = false;

private:
    // PB7 as read while ACR7 gives it to timer 1: the timer's output, whatever DDRB says.
    uint8_t withTimerOutput(uint8_t value) const {
        if (!(registers[ACR] & 0x80)) return value;
        return uint8_t((value & 0x7F) | (auxFlag ? 0x80 : 0));
    }
    bool atnaDrivenLow() const { return (registers[DDRB] & 0x10) && !(registers[ORB] & 0x10); }
    uint8_t portAOutput(uint8_t pins) const {
        return uint8_t((registers[ORA] & registers[DDRA]) | (pins & ~registers[DDRA]));
    }
    // Byte-ready reaches the processor's SO pin through a gate that CA2 opens: CA2 driven low (PCR
    // $xC, as the DOS leaves it after each job) keeps V alone; driven high, or an input that floats
    // high, lets every byte set it.
    bool soEnabled() const { return (registers[PCR] & 0x0E) != 0x0C; }
    void clearPortBFlags();
    void clearPortAFlags();
    void applyDiskOutputs(uint8_t ddrb, uint8_t orb, uint8_t densityMask);

    D1541* owner = nullptr;
};
