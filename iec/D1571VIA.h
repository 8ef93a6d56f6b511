#pragma once

#include <cstdint>

#include "iec/DriveVIA6522.h"
#include "iec/GCRHeadPort.h"

class D1571;
class StateReader;
class StateWriter;

// A 6522 wired as the 1571 wires its two VIAs. Role 1 ($1800) is the serial port: port B carries
// DATA, CLK and ATN in and out, the ATN acknowledge and the device-number jumpers; port A the
// track-0 sensor, byte ready, the fast-serial direction, side select and the 1/2 MHz switch; the
// shift register takes bits on CLK releases. Role 2 ($1C00) is the GCR disk controller: stepper,
// motor, LED, density, write protect and SYNC on port B, the disk byte on port A, byte ready on CA1
// and the processor's SO, read/write mode on CA2/CB2.
class D1571VIA final : public DriveVIA6522, public GCRHeadPort {
public:
    static constexpr uint32_t kPayloadVersion = 2;

    D1571VIA() { reset(); }

    uint8_t readRegister(uint8_t reg);
    void writeRegister(uint8_t reg, uint8_t value);
    uint32_t portView() const override { return role == 2 ? diskPortView() : 0; }
    void reset() override;
    void onAttached() override;
    void pcrChanged(uint8_t oldPcr, uint8_t newPcr) override;

    // Serial side (role 1); true = the line is asserted.
    void setBusInputs(bool atn, bool clk, bool data);
    void atnEdge(bool rising, bool falling);
    void clockEdge(bool released);
    void clearShiftIn() { shiftInBuffer = shiftInCount = 0; }

    // Disk side (role 2).
    void diskByteArrived(uint8_t value) override;
    void syncChanged(bool found) override { sync = found; }
    void signalWriteReady() override;
    void clearByteReady() override;
    uint8_t writeData() const override { return uint8_t((registers[ORA] & registers[DDRA]) | (portAPins & ~registers[DDRA])); }

    void saveState(StateWriter& writer) const;
    bool loadState(StateReader& reader);

    uint8_t shiftInBuffer = 0;
    uint8_t shiftInCount = 0;
    bool shiftInEnabled = false;
    bool led = false;
    bool sync = false;
    uint8_t diskByte = 0xFF;
    bool byteReady = false;
    bool atnAckArmed = false;
    bool atnAckPulling = false;
    bool atnAckDisabled = false;

    // The ATN and CLK levels (true = asserted) a loaded chunk stored, as the ones the next change is
    // compared with: no edge is taken.
    void takeStoredLevels(bool atn, bool clk) {
        atnIn = atn;
        clkIn = clk;
    }

private:
    uint8_t readPortA(bool clearFlag);
    void portAOutputs(uint8_t value);
    void updateBusOutputs();
    void applyWriteMode();
    void applyDiskOutputs(uint8_t outputs);
    void roleOutputs();

    D1571* owner = nullptr;
    bool atnIn = false;
    bool clkIn = false;
};
