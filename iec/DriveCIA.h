#pragma once

#include <cstdint>

#include "iec/DriveCIABase.h"

class StateReader;
class StateWriter;

// Everything a drive CIA carries in its payload; kept apart so a load can fill a copy and apply it
// only once the whole payload has been read.
struct DriveCIAState {
    // 0 PRA, 1 PRB, 2 DDRA, 3 DDRB, 4-7 timer bytes, 8-11 TOD, 12 SDR, 13 ICR mask, 14 CRA, 15 CRB.
    uint8_t reg[16] = {};
    uint8_t portAInputs = 0xFF;
    uint8_t portBInputs = 0xFF;
    bool cnt = true;
    bool lastCnt = true;
    bool flag = true;
    bool lastFlag = true;
    uint16_t timerACounter = 0;
    uint16_t timerALatch = 0;
    uint16_t timerBCounter = 0;
    uint16_t timerBLatch = 0;
    bool timerARunning = false;
    bool timerBRunning = false;
    uint8_t reserved[5] = {};
    bool reservedFlag = false;
    uint8_t icrFlags = 0;
    bool sp = false;
    bool lastSp = false;
    uint8_t shiftRegister = 0;
    uint8_t shiftCount = 0;
    bool shiftOutPending = false;
};

// The 6526 on a 1571's or 1581's own processor bus: ports, two timers, the serial shift register
// with its SP and CNT pins, FLAG and the interrupt control register. The time-of-day registers
// only hold what was written. The chip knows nothing of drives; subclasses wire it through the
// hooks of DriveCIABase.
class DriveCIA : public DriveCIABase, public DriveCIAState {
public:
    enum Register : uint8_t { PRA = 0, PRB = 1, DDRA = 2, DDRB = 3, SDR = 12, ICR = 13, CRA = 14, CRB = 15 };
    static constexpr uint8_t kIcrTimerA = 0x01;
    static constexpr uint8_t kIcrTimerB = 0x02;
    static constexpr uint8_t kIcrSerial = 0x08;
    static constexpr uint8_t kIcrFlag = 0x10;
    static constexpr uint32_t kPayloadVersion = 1;

    CiaRegisterView registerView() const override;
    void reset() override;

    uint8_t readRegister(uint16_t number);
    void writeRegister(uint16_t number, uint8_t value);

    // With both timers stopped a step only records the pin levels: one test and two stores.
    void tick(uint32_t cycles) {
        if (!timerARunning && !timerBRunning) {
            if (cycles != 0) {
                lastCnt = cnt;
                lastSp = sp;
            }
            return;
        }
        for (uint32_t i = 0; i < cycles; ++i) {
            if (timerARunning || timerBRunning) step();
            lastCnt = cnt;
            lastSp = sp;
        }
    }

    // Cycles ahead in which tick() cannot change the interrupt flags or the serial port: a timer
    // counting cycles does not reach its underflow, one counting CNT rises has none waiting (and B
    // counting A's underflows sees none).
    uint32_t quietCycles() const {
        const bool cntRise = cnt && !lastCnt;
        uint32_t quiet = UINT32_MAX;
        if (timerARunning) {
            if (reg[CRA] & 0x20) {
                if (cntRise) return 0;
            } else {
                quiet = timerACounter;
            }
        }
        if (timerBRunning) {
            const uint8_t mode = (reg[CRB] >> 5) & 3;
            if (mode == 0 && timerBCounter < quiet) quiet = timerBCounter;
            if (mode == 1 && cntRise) return 0;
        }
        return quiet;
    }
    // tick(cycles) for at most quietCycles() cycles: the cycle-counting timers only count down.
    void skipQuiet(uint32_t cycles) {
        if (cycles == 0) return;
        if (timerARunning && !(reg[CRA] & 0x20)) setCounter(0, uint16_t(timerACounter - cycles));
        if (timerBRunning && ((reg[CRB] >> 5) & 3) == 0) setCounter(1, uint16_t(timerBCounter - cycles));
        lastCnt = cnt;
        lastSp = sp;
    }

    void raiseInterrupt(uint8_t bits);
    void setPortAInputs(uint8_t levels) { portAInputs = levels; }
    void setPortBInputs(uint8_t levels) { portBInputs = levels; }
    void setCNT(bool level);
    void setSerialInput(bool level) { sp = level; }
    void setFlagPin(bool level);

    bool irqPending() const { return (icrFlags & reg[ICR] & 0x1F) != 0; }

    // The untagged payload inside the owning drive's chunk; a refused payload changes nothing.
    void saveState(StateWriter& writer) const;
    bool loadState(StateReader& reader);

private:
    void setCounter(int timer, uint16_t value) {
        (timer == 0 ? timerACounter : timerBCounter) = value;
        reg[4 + 2 * timer] = uint8_t(value);
        reg[5 + 2 * timer] = uint8_t(value >> 8);
    }
    void step();
    void writeTimerLow(int timer, uint8_t value);
    void writeTimerHigh(int timer, uint8_t value);
    void writeControl(int timer, uint8_t value);
    bool countTimer(int timer);
};
