#pragma once

#include <cstdint>

#include "iec/DriveCIABase.h"
#include "iec/DriveCIAPortHost.h"

class Drive;
class StateReader;
class StateWriter;

// Everything a drive CIA carries in its payload, kept apart so a load can fill a copy and apply it
// only once the whole payload has been read.
struct DriveCIAState {
    // 0 PRA, 1 PRB, 2 DDRA, 3 DDRB, 4-7 the timers' byte views, 8-11 TOD, 12 SDR, 13 interrupt mask,
    // 14 CRA, 15 CRB.
    uint8_t reg[16] = {};
    uint8_t portAPins = 0xFF;
    uint8_t portBPins = 0xFF;
    bool cnt = true;
    bool previousCnt = true;
    bool flag = true;
    bool previousFlag = true;
    uint16_t timerACounter = 0;
    uint16_t timerALatch = 0;
    uint16_t timerBCounter = 0;
    uint16_t timerBLatch = 0;
    bool timerARunning = false;
    bool timerBRunning = false;
    uint8_t spare[5] = {};
    bool spareFlag = false;
    // Pending sources in bits 0-4; bit 7 while one of them is enabled.
    uint8_t interruptData = 0;
    bool previousAtn = false;
    // Serial-bus inputs, true = asserted.
    bool atnInput = false;
    bool clkInput = false;
    bool dataInput = false;
    // SP follows the DATA line level (true = released).
    bool sp = false;
    bool previousSp = false;
    uint8_t shiftRegister = 0;
    uint8_t bitCount = 0;
};

// A 6526 on a 1571's or 1581's own processor bus. The drive memory installs the port wiring as a
// DriveCIAPortHost table and calls the chip directly; the drive's interrupt input is recomputed
// through Drive::updateIrq. The time of day only holds what was written.
class DriveCIA final : public DriveCIABase, public DriveCIAState {
public:
    enum Register : uint8_t { PRA = 0, PRB = 1, DDRA = 2, DDRB = 3, SDR = 12, ICR = 13, CRA = 14, CRB = 15 };
    static constexpr uint8_t kTimerA = 0x01;
    static constexpr uint8_t kTimerB = 0x02;
    static constexpr uint8_t kSerial = 0x08;
    static constexpr uint8_t kFlag = 0x10;
    static constexpr uint32_t kPayloadVersion = 1;

    DriveCIA() = default;

    CiaRegisterView registerView() const override;

    // Installed by the drive memory. `wiredToBus` says whether port B's DATA/CLK outputs reach the
    // serial bus (the 1581); the 1571's CIA port B is not wired to the bus lines.
    void install(const DriveCIAPortHost* portHost, Drive* owner, bool wiredToBus) {
        host = portHost;
        drive = owner;
        busWired = wiredToBus;
    }
    void reset();

    uint8_t readRegister(uint8_t number);
    void writeRegister(uint8_t number, uint8_t value);

    // The port wiring and the bus lines cannot change while the drive memory ticks its chips, so the
    // inputs are refreshed once for the whole run of cycles.
    void tick(uint32_t cycles) {
        if (cycles == 0) return;
        refreshInputs();
        advance(cycles);
    }
    // The counting part of `tick`, for a caller that has refreshed the inputs since anything they
    // depend on last changed.
    void advance(uint32_t cycles) {
        if (timerARunning || timerBRunning) {
            for (uint32_t i = 0; i < cycles; ++i) {
                step();
                previousCnt = cnt;
                previousSp = sp;
            }
        } else if (cycles != 0) {
            previousCnt = cnt;
            previousSp = sp;
        }
    }

    // Serial-bus inputs, true = asserted (the 1581 feeds them).
    void setBusLines(bool atn, bool clk, bool data);
    void setPreviousAtn(bool level) { previousAtn = level; }
    void refreshInputs();
    void updateSerialOutputs();
    void raiseIcr(uint8_t bits);

    // Cycles the timers can count from now without an underflow (the serial port moves only on
    // one); a timer counting CNT edges gives none.
    uint32_t quietCycles() const {
        uint32_t quiet = UINT32_MAX;
        if (timerARunning) quiet = (reg[CRA] & 0x20) ? 0 : timerACounter;
        if (timerBRunning) {
            const uint8_t mode = (reg[CRB] >> 5) & 3;
            if (mode == 0 && timerBCounter < quiet) quiet = timerBCounter;
            if (mode == 1) quiet = 0;
        }
        return quiet;
    }
    bool irqPending() const { return (interruptData & reg[ICR] & 0x1F) != 0; }
    const DriveCIAPortHost* portHost() const { return host; }

    // The untagged payload inside the owning drive's chunk; a refused payload changes nothing.
    void saveState(StateWriter& writer) const;
    bool loadState(StateReader& reader);

private:
    void step();
    // One counted cycle of timer 0 (A) or 1 (B); true on its underflow.
    bool countTimer(int timer);
    void writeTimerLow(int timer, uint8_t value);
    void writeTimerHigh(int timer, uint8_t value);
    void writeControlA(uint8_t value);
    void writeControlB(uint8_t value);
    void layBusLinesOverPortB();
    void shiftIn();
    void atnStep(bool asserted);
    void portsWritten();

    const DriveCIAPortHost* host = nullptr;
    Drive* drive = nullptr;
    bool busWired = false;
    // Edges to ignore after the serial port turned to input; not part of the payload.
    int32_t serialInputDelay = 0;
    uint16_t spareWord = 0;
};
