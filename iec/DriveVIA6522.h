#pragma once

#include <algorithm>
#include <cstdint>

#include "iec/DriveVIABase.h"
#include "iec/ViaQuietCycles.h"

class Peripheral;
class StateReader;
class StateWriter;

// What every drive VIA shares: the register file, the two timers, the interrupt flag and enable
// registers, ACR and PCR, and the port pin levels. The derived class owns the register entry points
// and gives the ports and control lines their meaning.
class DriveVIA6522 : public DriveVIABase {
public:
    static constexpr uint8_t kIfrCa2 = 0x01;
    static constexpr uint8_t kIfrCa1 = 0x02;
    static constexpr uint8_t kIfrSr = 0x04;
    static constexpr uint8_t kIfrCb2 = 0x08;
    static constexpr uint8_t kIfrCb1 = 0x10;
    static constexpr uint8_t kIfrT2 = 0x20;
    static constexpr uint8_t kIfrT1 = 0x40;

    enum Register : uint8_t { ORB = 0, ORA = 1, DDRB = 2, DDRA = 3, SR = 10, ACR = 11, PCR = 12, IFR = 13, IER = 14, ORA_NH = 15 };

    void attach(Peripheral* owner, int viaRole);
    bool irqActive() const override { return (registers[IFR] & registers[IER] & 0x7F) != 0; }
    ViaRegisterView registerView() const override;
    ViaTimerView timerView() const override;
    void reset() override;
    // A plain count-down stays inline; loads, reloads and the step past 0 take the full step.
    void tick(uint32_t cycles) override {
        for (uint32_t i = 0; i < cycles; ++i) {
            if (t1Running) {
                if (t1Counter != 0 && !t1ReloadPending && !t1LoadDelay) {
                    --t1Counter;
                    copyTimer1();
                } else {
                    stepTimer1();
                }
            }
            if (t2Running) stepTimer2();
        }
    }

    // Cycles ahead in which tick() cannot change IFR or PB7: no armed timer steps past 0 and no
    // switch of timer 2's count is due. A timer 1 that can no longer flag only counts and reloads.
    // A timer 2 that paces the shift register reloads its low byte: a quiet stretch ends before that.
    uint32_t quietCycles() const {
        const uint32_t quiet = viaTimerQuietCycles(
            t1Running && !t1Fired, t1ReloadPending ? 1u + t1Latch : (t1LoadDelay ? 1u : 0u) + t1Counter,
            t2Running && (!t2CountsPulses || t2LoadDelay || t2ModeSwitchDue), t2LoadDelay || t2ModeSwitchDue,
            !t2Fired, t2Counter);
        if (!t2Running || !t2PacesShifts() || t2CountsPulses) return quiet;
        return std::min(quiet, t2LowReloadPending ? 0u : uint32_t(t2Counter & 0xFF));
    }
    // tick(cycles) for at most quietCycles() cycles: the counters only count (and timer 1 reloads).
    void skipQuiet(uint32_t cycles) {
        if (t1Running) advanceTimer1(cycles);
        if (t2Running && !t2CountsPulses) {
            uint32_t left = cycles;
            if (t2LoadDelay && left != 0) {
                t2LoadDelay = false;
                --left;
            }
            t2Counter = uint16_t(t2Counter - left);
            registers[8] = uint8_t(t2Counter & 0xFF);
            registers[9] = uint8_t(t2Counter >> 8);
        }
    }

    bool readTimerRegister(uint8_t reg, uint8_t& out);
    bool writeTimerRegister(uint8_t reg, uint8_t value);
    bool readInterruptRegister(uint8_t reg, uint8_t& out);
    bool writeInterruptRegister(uint8_t reg, uint8_t value);
    bool readControlRegister(uint8_t reg, uint8_t& out) const;
    bool writeControlRegister(uint8_t reg, uint8_t value);
    void raiseInterrupt(uint8_t bits);
    void clearInterrupt(uint8_t bits);
    void refreshInterruptFlag();
    // Port B as read: ORB where DDRB makes outputs, the pins elsewhere, and `inputs` in those input
    // bits that `mask` names.
    uint8_t portBRead(uint8_t inputs, uint8_t mask) const {
        const uint8_t ddrb = registers[DDRB];
        const uint8_t value = uint8_t((registers[ORB] & ddrb) | (portBPins & ~ddrb));
        const uint8_t bits = uint8_t(mask & ~ddrb);
        return uint8_t((value & ~bits) | (inputs & bits));
    }
    // The serial VIA's PB5/PB6 device-number jumpers; both 0 outside devices 8-11.
    static uint8_t deviceJumpers(int device) {
        const int jumpers = (device >= 8 && device <= 11) ? device - 8 : 0;
        return uint8_t(((jumpers & 1) << 5) | ((jumpers & 2) << 5));
    }
    // A disk-controller VIA's port B as the monitor shows it: 1, then motor, LED and density bytes.
    uint32_t diskPortView() const;
    // Port A all outputs, CA2 output high and CB2 output low: the controller writes.
    bool writeModeRequested() const {
        return registers[DDRA] == 0xFF && (registers[PCR] & 0x0E) == 0x0E && (registers[PCR] >> 5) == 6;
    }

    // The untagged payload inside the owning drive's chunk.
    void saveCore(StateWriter& writer) const;
    // `withTimer2Mode` false reads the payload from before timer 2's mode fields.
    bool loadCore(StateReader& reader, bool withTimer2Mode);

    int32_t role = 0;
    Peripheral* drive = nullptr;
    uint8_t registers[16] = {};
    uint8_t portBPins = 0xFF;
    uint8_t portAPins = 0xFF;
    uint16_t t1Counter = 0;
    uint16_t t1Latch = 0;
    bool t1Running = false;
    bool t1LoadDelay = false;
    bool t1ReloadPending = false;
    bool t1Fired = false;
    bool auxFlag = true;
    uint16_t t2Counter = 0;
    uint16_t t2Latch = 0;
    bool t2Running = false;
    bool t2LoadDelay = false;
    bool t2Fired = false;
    uint8_t t2LatchLow = 0;
    // ACR5 as the counter sees it: a write of ACR changes what timer 2 counts from the cycle after it,
    // in either direction (`t2ModeSwitchDue` for that one cycle).
    bool t2CountsPulses = false;
    bool t2ModeSwitchDue = false;
    // While timer 2 paces the shift register its low byte takes the latch again the cycle after it
    // passes 0.
    bool t2LowReloadPending = false;

private:
    // Timer 1 over `cycles` cycles in which it raises nothing: the counts, the steps past 0 and the
    // reloads that follow them, a whole period of latch + 2 cycles at a time.
    void advanceTimer1(uint32_t cycles);
    void stepTimer1();
    void stepTimer2();
    // Shift register modes 1, 4 and 5 shift at timer 2's rate.
    bool t2PacesShifts() const {
        const uint8_t mode = uint8_t((registers[ACR] >> 2) & 7);
        return mode == 1 || mode == 4 || mode == 5;
    }
    void copyTimer2() {
        registers[8] = uint8_t(t2Counter & 0xFF);
        registers[9] = uint8_t(t2Counter >> 8);
    }
    void copyTimer1() {
        registers[4] = uint8_t(t1Counter & 0xFF);
        registers[5] = uint8_t(t1Counter >> 8);
    }
};
