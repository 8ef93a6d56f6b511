#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "board/CIAHexText.h"
#include "board/CIAInterruptRegister.h"
#include "board/CIAQuietStretch.h"
#include "board/IECCommandDecoder.h"
#include "board/CIARunClock.h"
#include "board/CIATodClock.h"
#include "board/CIATraceOutput.h"
#include "iec/ComputerSerialPort.h"
#include "video/VicBankSource.h"
#include "vocabulary/VideoMode.h"

class CPU;
class IECBUS;
class Logger;
class RS232Device;
class TraceManager;
class Vic;
class StateWriter;
class StateReader;
struct ChunkHeader;

// The C64's second CIA at $DD00, a chip model of its own: VIC bank select and the serial-bus lines
// on port A, the user port's RS-232 lines on PA2 and port B, the interrupt output on the processor's
// NMI input (the whole level after every change; the processor takes the rising edge).
//
// Timer A counts cycles and a one-shot stops with the latch in the counter. Timer B counts cycles, or
// timer-A underflows and CNT edges collected as pending counts. Both count as the 6526's: a latch L
// runs out every L + 1 cycles or counted events (a start or load takes effect in the cycle of its
// write, two cycles before the 6526's). There is no shift register: the serial data register is a
// plain byte. Beside the line level a decoder (off unless a
// loaded "CI2X" chunk switches it on; see IECCommandDecoder) turns the bytes sent under ATN into
// command-level bus calls.
class CIA2 : public ComputerSerialPort, public VicBankSource {
public:
    static constexpr uint16_t kBase = 0xDD00;
    static constexpr uint32_t kTenthPeriodPal = CIATodClock::kTenthPeriodPal;
    static constexpr uint32_t kTenthPeriodNtsc = CIATodClock::kTenthPeriodNtsc;

    CIA2();
    virtual ~CIA2() = default;
    CIA2(const CIA2&) = delete;
    CIA2& operator=(const CIA2&) = delete;

    void reset();
    void setVideoMode(VideoMode mode);
    // Between events most steps only count: until a timer or the tenth runs out or the chip is
    // touched, nothing but the counters moves (with an RS-232 device every step runs in full).
    void tick(uint32_t cycles) {
        if (rs232 == nullptr && quiet.countThrough(cycles, timerA, timerB, tod.cycles)) return;
        tickSteps(cycles);
    }
    // The run loop's step (see CIARunClock). An early chip counts its quiet stretch itself, so the
    // loop steps it every cycle and it never stands behind the loop's count.
    void bindRunClock(CIARunClock* /*clock*/) {}
    void clock(uint64_t /*now*/, uint32_t cycles) { tick(cycles); }
    // Due at every count: the loop hands the chip each of its steps.
    static constexpr uint64_t wakeUpCycle() { return 0; }

    // Full addresses $DD00-$DD0F; any other address reads $FF and writes nothing.
    uint8_t readRegister(uint16_t address);
    void writeRegister(uint16_t address, uint8_t value);

    void setInterruptMask(uint8_t mask);
    // The interrupt mask and flags, as the monitor shows them.
    uint8_t interruptMask() const { return icr.mask; }
    uint8_t interruptFlags() const { return icr.flags; }
    void setCNT(bool level);

    // "CIA2" (25 bytes) and "CI2X" (56 bytes). A chunk is taken whole or not at all.
    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);

    // First address of the VIC's 16 KiB bank: an input bit counts as high.
    uint16_t vicBankBase() const override { return static_cast<uint16_t>(((ddra & ~pra) & 3) * 0x4000); }
    void updateRS232Outputs();

    // --- serial bus ---
    // Puts port A's ATN, CLK and DATA outputs on the bus, one line after the other.
    void driveIECOutputs();
    // Bus reports; asserted = the resolved line is low.
    void onATNChanged(bool asserted) override;
    void onCLKChanged(bool asserted) override;
    void onDataChanged(bool asserted) override;
    // The SRQ level (true = released), reported before and after every drive run; a falling edge sets FLAG.
    void onSRQChanged(bool level) override;

    // --- reports ---
    // Register report for "port", "timer", "tod", "icr", "serial", "vic", "iec" or "all".
    std::string describe(const std::string& section) const;
    // The serial-bus summary.
    std::string describeIEC() const;

    // The chip's trace lines, stamped with the processor's cycle and the raster position.
    CIATraceOutput trace() const { return {2, traceManager, cpu, vic}; }

    // --- collaborators (plain, non-owning; set by the machine builder) ---
    CPU* cpu = nullptr;
    IECBUS* iecBus = nullptr;
    Logger* logger = nullptr;
    RS232Device* rs232 = nullptr;
    TraceManager* traceManager = nullptr;
    Vic* vic = nullptr;

    // --- state ---
    VideoMode videoMode = VideoMode::NTSC;

    // The serial bus: the decoder with the resolved line levels, and the SRQ level last reported.
    IECCommandDecoder decoder;
    bool srqLevel = false;

    uint8_t pra = 0x07;
    uint8_t prb = 0xFF;
    uint8_t ddra = 0;
    uint8_t ddrb = 0;
    uint16_t timerALatch = 0;
    uint16_t timerBLatch = 0;
    uint16_t timerA = 0;
    uint16_t timerB = 0;
    // The counter was loaded or reloaded and keeps that value through the next cycle it counts.
    bool timerAHold = false;
    bool timerBHold = false;
    // Clock and alarm both start at 0:00:00.0.
    CIATodClock tod;
    // Events timer B has not counted yet (it counts them when it runs in the matching mode).
    uint32_t pendingCntEdges = 0;
    uint32_t pendingTimerAUnderflows = 0;
    uint8_t cra = 0;
    uint8_t crb = 0;
    uint16_t timerASnapshot = 0;
    uint16_t timerBSnapshot = 0;
    bool timerASnapshotValid = false;
    bool timerBSnapshotValid = false;
    CIAInterruptRegister icr;
    bool nmiOutput = false;
    uint8_t sdr = 0xFF;
    bool cntLevel = true;
    bool cntLastLevel = true;
    bool loggingEnabled = false;

private:
    void tickSteps(uint32_t cycles);
    // Something outside the step changed the chip: the next step runs in full.
    void wake() { quiet.end(); }
    void tickTimerA(uint32_t cycles);
    void tickTimerB(uint32_t cycles);
    // Counts up to `count` cycles or timer-B events; returns how many it took (it stops at a one-shot
    // underflow).
    uint32_t countTimerB(uint32_t count, bool everyCycle);
    void timerBUnderflow();
    void updateNmiOutput();

    uint8_t readPortA();
    uint8_t readPortB();
    void writePort(unsigned reg, uint8_t value);
    void writeInterruptControl(uint8_t value);
    void writeControlA(uint8_t value);
    void writeControlB(uint8_t value);

    void traceIrq() const;

    CIAQuietStretch quiet;
};
