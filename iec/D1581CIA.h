#pragma once

#include <array>
#include <cstdint>

#include "iec/DriveCIA.h"

class D1581;

// The 1581's CIA at $4000. Port A: PA0 side, PA1 disk ready (in), PA2 motor (low = on), PA3/PA4 the
// device-number switches (in), PA5 activity lamp (low = lit). Port B: PB0 DATA in, PB1 DATA out,
// PB2 CLK in, PB3 CLK out, PB4 ATN acknowledge, PB5 bus-driver direction, PB6 write protect (in),
// PB7 ATN in. The serial port is the fast link (SP on DATA, CNT on SRQ); FLAG follows ATN.
// The processor's port-B traffic is kept in two small histories for the monitor.
class D1581CIA final : public DriveCIA {
public:
    CiaDebugView debugView() const override;
    void reset() override;
    void portAWritten(uint8_t pra, uint8_t ddra) override;
    void portBWritten(uint8_t prb, uint8_t ddrb) override;
    void irqChanged(bool level) override;
    void serialBitOut(bool bit) override;
    void serialClockPulse() override;
    void serialDone() override;

    // The bus lines as the drive sees them (true = asserted).
    void setBusInputs(bool atn, bool clk, bool data, bool srq);
    // Takes the ATN level without a FLAG edge (after a drive joins a bus).
    void setLastAtn(bool asserted) { lastAtn = asserted; }
    // The levels a loaded chunk stored (true = asserted), taken with no edge and nothing driven.
    void takeStoredLevels(bool atn, bool clk, bool data, bool srq) {
        atnIn = lastAtn = atn;
        clkIn = clk;
        dataIn = data;
        srqIn = srq;
    }
    void recordWrite(uint16_t pc, uint16_t returnAddress, uint16_t address, uint8_t reg, uint8_t value);
    void recordRead(uint16_t pc, uint16_t returnAddress, uint16_t address, uint8_t reg, uint8_t value);

    // What port B makes of the lines, from PRB and DDRB.
    struct Decode {
        bool busDirOutput = false;
        bool atnAckDataLow = false;
        bool datOutLow = false;
        bool clkOutLow = false;
        bool dataLow() const { return datOutLow || atnAckDataLow; }
    };
    Decode decodeOutputs() const;
    uint8_t portBPins() const;
    uint8_t portAPins() const;
    void updatePins();

    D1581* drive = nullptr;
    bool atnIn = false;
    bool clkIn = false;
    bool dataIn = false;
    bool srqIn = false;
    bool lastAtn = false;
    bool busy = false;
    std::array<CiaWriteRecord, 16> writeHistory{};
    uint8_t writeIndex = 0;
    std::array<CiaReadRecord, 8> readHistory{};
    uint8_t readIndex = 0;
    uint8_t lastReadValue = 0xFF;
    uint32_t sameCount = 0;

private:
    void pushOutputs();
};
