#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "board/CIAHexText.h"
#include "board/CIA1TapeInput.h"
#include "board/CIAInterruptRegister.h"
#include "board/CIAQuietStretch.h"
#include "board/CIARunClock.h"
#include "board/CIATodClock.h"
#include "board/CIATraceOutput.h"
#include "video/VicLightPenSource.h"
#include "vocabulary/VideoMode.h"

class Cassette;
class CPU;
class IRQLine;
class Joystick;
class KeyMatrix;
class Logger;
class Memory;
class TraceManager;
class Vic;
class StateWriter;
class StateReader;
struct ChunkHeader;

// The C64's first CIA at $DC00, a chip model of its own: the keyboard matrix on ports A and B,
// joystick 2 on port A and joystick 1 on port B, the datasette's PLAY sense on PA4 and its read line
// on FLAG, and the interrupt output as source $01 of the machine's IRQ line.
//
// The timers count a whole run-loop step in one pass (a loop over underflows, no per-cycle work), and
// count as the 6526's: a latch L runs out every L + 1 cycles or counted events. A start or load takes
// effect in the cycle of its write (two cycles later on the 6526), and a CNT edge or a timer-A
// underflow counts at once (a cycle later on the 6526). The datasette is stepped cycle by cycle. The time of day
// (CIATodClock, shared with CIA2) is kept in binary, 24-hour form and shown in BCD by the registers;
// trace lines go through CIATraceOutput.
class CIA1 : public VicLightPenSource {
public:
    static constexpr uint16_t kBase = 0xDC00;
    // Machine cycles per tenth of a second (the machine clock / 10, rounded).
    static constexpr uint32_t kTenthPeriodPal = CIATodClock::kTenthPeriodPal;
    static constexpr uint32_t kTenthPeriodNtsc = CIATodClock::kTenthPeriodNtsc;

    CIA1();
    virtual ~CIA1() = default;
    CIA1(const CIA1&) = delete;
    CIA1& operator=(const CIA1&) = delete;

    void reset();
    void setVideoMode(VideoMode mode);
    // Advances timers, time of day, alarm and datasette by one run-loop step's cycles. Between
    // events most steps only count: until a timer or the tenth runs out, a register is touched or
    // PLAY is down, the flags, the IRQ output and the datasette lines stay as the last full step
    // left them, so the step moves the counters and nothing else.
    void tick(uint32_t cycles) {
        if (!*playSense && quiet.countThrough(cycles, timerA, timerB, tod.cycles)) return;
        tickSteps(cycles);
    }
    // The run loop's step (see CIARunClock). An early chip counts its quiet stretch itself, so the
    // loop steps it every cycle and it never stands behind the loop's count.
    void bindRunClock(CIARunClock* /*clock*/) {}
    void clock(uint64_t /*now*/, uint32_t cycles) { tick(cycles); }
    // Due at every count: the loop hands the chip each of its steps.
    static constexpr uint64_t wakeUpCycle() { return 0; }

    // Full addresses $DC00-$DC0F; any other address reads $FF and writes nothing.
    uint8_t readRegister(uint16_t address);
    void writeRegister(uint16_t address, uint8_t value);

    // Sets the enable mask (bits 0-4) and re-drives the IRQ output; no trace, no log.
    void setInterruptMask(uint8_t mask);
    // The interrupt mask and flags, as the monitor shows them.
    uint8_t interruptMask() const { return icr.mask; }
    uint8_t interruptFlags() const { return icr.flags; }
    // The CNT pin; falling edges count.
    void setCNT(bool level);

    // Tells the VIC the level of PB4, its light-pen input: low while the port drives it low, a key
    // of its column connects it to a row driven low, or joystick 1's fire button is down.
    void updateLightPen() override;

    // Plugs a joystick into the port it was made for (1, else 2), replacing what was there.
    void attachJoystick(Joystick* joystick);
    // Throws std::runtime_error("ERROR: No such Joystick!") for a joystick in neither port.
    void detachJoystick(Joystick* joystick);

    // "CIA1" (25 bytes) and "CI1X" (37 bytes). A chunk is taken whole or not at all.
    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);

    // Register report for one section word ("port", "timer", "tod", "icr", "serial", "mode") or
    // "all"; any other word gives an empty text.
    std::string describe(const std::string& section) const;

    // The chip's trace lines, stamped with the processor's cycle and the raster position.
    CIATraceOutput trace() const { return {1, traceManager, cpu, vic}; }

    // --- collaborators (plain, set by the machine builder; joysticks by the input manager) ---
    Cassette* cassette = nullptr;
    CPU* cpu = nullptr;
    IRQLine* irqLine = nullptr;
    Joystick* joystick1 = nullptr;
    Joystick* joystick2 = nullptr;
    KeyMatrix* keyboard = nullptr;
    Logger* logger = nullptr;
    Memory* memory = nullptr;
    TraceManager* traceManager = nullptr;
    Vic* vic = nullptr;

    // --- state ---
    VideoMode videoMode = VideoMode::NTSC;
    uint8_t lastPortARead = 0;
    uint8_t pra = 0xFF;
    uint8_t prb = 0xFF;
    uint8_t lastPortBInput = 0xFF;
    uint8_t ddra = 0;
    uint8_t ddrb = 0;
    uint8_t shiftRegister = 0;
    uint8_t shiftCount = 0;
    uint16_t timerA = 0;
    uint16_t timerALatch = 0;
    uint16_t timerB = 0;
    uint16_t timerBLatch = 0;
    // The counter was loaded or reloaded and keeps that value through the next cycle it counts.
    bool timerAHold = false;
    bool timerBHold = false;
    // The datasette's read line on FLAG.
    CIA1TapeInput tape;
    uint16_t timerASnapshot = 0;
    bool timerASnapshotValid = false;
    uint16_t timerBSnapshot = 0;
    bool timerBSnapshotValid = false;
    bool loggingEnabled = false;
    uint8_t cra = 0;
    uint8_t crb = 0;
    // The alarm cannot match a running clock until it is written (all fields $FF).
    CIATodClock tod;
    uint8_t sdr = 0;
    // Bits 0-4 of the flags; bit 7 set while any of them is (whatever the mask).
    CIAInterruptRegister icr;
    bool cntLevel = true;
    bool cntLastLevel = true;
    uint8_t timerACountsCnt = 0;

private:
    static constexpr bool kPlayUp = false;

    void tickSteps(uint32_t cycles);
    // Measures the stretch the next steps may only count through; none while IRQ tracing is on,
    // which reports every step.
    void settleQuiet();
    // Something outside the step changed the chip: the next step runs in full.
    void wake() { quiet.end(); }
    void tickTimerA(uint32_t cycles);
    void tickTimerB(uint32_t cycles);
    void countTimerAOnCNT();
    // What an underflow does beyond the counter: the flag, timer B's count, the serial shift.
    void timerAUnderflow();
    void countTimerBEvent();
    void timerBUnderflow();
    void serialShiftStep();
    void raiseInterrupt(uint8_t bits);
    void clearInterrupt(uint8_t bits);
    void updateInterruptFlag();
    void updateIrqOutput();

    uint8_t readPortA();
    uint8_t readPortB();
    void writeInterruptControl(uint8_t value);
    void writeControlA(uint8_t value);
    void writeControlB(uint8_t value);

    void traceIrq() const;
    void log(const std::string& text) const;

    const bool* playSense = &kPlayUp;
    CIAQuietStretch quiet;
};
