#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "board/CIAInterruptControl.h"
#include "board/CIAQuietClock.h"
#include "board/CIARunClock.h"
#include "board/CIAStateFormat.h"
#include "board/CIASerialPort.h"
#include "board/CIATimeOfDay.h"
#include "board/CIATimer.h"
#include "diagnostics/TraceManager.h"
#include "diagnostics/TraceTimestamp.h"
#include "vocabulary/VideoMode.h"

// MOS 6526 complex interface adapter. The chip is its units, each a value member with the data it
// owns: the two interval timers (CIATimer), the interrupt control register (CIAInterruptControl),
// the time of day with its alarm (CIATimeOfDay), the serial port and CNT pin (CIASerialPort), and
// its place on the run loop's clock (CIAQuietClock). This class keeps the ports and wires the units
// together in one place: the register decoder (readRegister/writeRegister) and the cycle
// (tickBeforeDevices/tickAfterDevices), read top to bottom in the order the chip works. Saves,
// the monitor's report and trace lines live beside it (CIAStateFormat, CIARegisterReport,
// CIATraceLines). CIA1 and CIA2 derive from it and supply the port wiring, the interrupt
// destination and their per-cycle devices.
//
// Cycle model: between two ticks the chip stands inside cycle n with the counting, underflow and
// interrupt logic of n already done, waiting for the processor's access of n (the run loop ticks the
// chips after each processor cycle). tick(1) finishes n (a started timer schedules its count three
// cycles on) and runs that logic for n+1. Timing follows the original 6526: the interrupt output
// follows a flag one cycle later.
//
// The per-step path (tick) calls no virtual operation except tickDevices; the interrupt output is
// re-driven only when it changes.
class CIA6526 {
public:
    // Processor cycles between two ticks of the time-of-day input (the mains: 50 Hz on PAL
    // machines, 60 Hz on NTSC ones).
    static constexpr uint32_t kTodInputPeriodNtsc = CIATimeOfDay::kInputPeriodNtsc;
    static constexpr uint32_t kTodInputPeriodPal = CIATimeOfDay::kInputPeriodPal;

    // Interrupt flag bits (ICR).
    static constexpr uint8_t kIcrTimerA = CIAInterruptControl::kTimerA;
    static constexpr uint8_t kIcrTimerB = CIAInterruptControl::kTimerB;
    static constexpr uint8_t kIcrAlarm = CIAInterruptControl::kAlarm;
    static constexpr uint8_t kIcrSerial = CIAInterruptControl::kSerial;
    static constexpr uint8_t kIcrFlag = CIAInterruptControl::kFlag;
    static constexpr uint8_t kIcrIr = CIAInterruptControl::kIr;

    // Save-state chunks: the version the subclasses write around CIAStateFormat's payloads.
    static constexpr uint32_t kStateVersion = CIAStateFormat::kVersion;

    CIA6526();
    virtual ~CIA6526() = default;
    CIA6526(const CIA6526&) = delete;
    CIA6526& operator=(const CIA6526&) = delete;

    // --- virtual operations ---
    virtual void reset();
    virtual std::string describe(const std::string& section) const;
    virtual void afterStateLoad();
    virtual void tickDevices(uint32_t cycles) = 0;
    virtual int chipIndex() const = 0;
    virtual std::string_view chipName() const = 0;
    virtual uint8_t readPortA() = 0;
    virtual uint8_t readPortB() = 0;
    virtual void portAWritten(uint8_t outputs);
    virtual void portBWritten(uint8_t outputs);
    virtual void setInterruptOutput(bool asserted) = 0;
    virtual TraceTimestamp logTimestamp() const = 0;

    // --- register interface (only the low four bits of reg count) ---
    uint8_t readRegister(uint16_t reg);
    void writeRegister(uint16_t reg, uint8_t value);

    // Advances timers, time of day, alarm, devices and the interrupt output by processor cycles,
    // one cycle after the other, so tick(n) is exactly n times tick(1).
    // CIA1 and CIA2 have their own tick with the same steps and their devices called directly.
    void tick(uint32_t cycles) {
        settle();
        for (uint32_t i = 0; i < cycles; ++i) {
            tickBeforeDevices();
            tickDevices(1);
            tickAfterDevices();
        }
    }

    // Lazy clocking by the run loop (see CIARunClock and CIAQuietClock). Binding null settles and
    // unbinds.
    void bindRunClock(CIARunClock* clock) {
        settle();
        quietClock.bind(clock);
    }
    // The loop's cycle count from which the chip must be caught up: after its quiet span, or at once.
    uint64_t quietUntil() const { return quietClock.quietUntil(); }
    // The loop's count from which its step has to reach the chip (clock), until something wakes it.
    uint64_t wakeUpCycle() const { return quietClock.wakeAt; }
    // Catches up to the loop's clock: every register access, signal, report and save does this first,
    // and the loop unbinds (so settles) when a frame ends, so whoever looks at the state sees it exact.
    void settle() {
        if (quietClock.behind()) catchUpTo(quietClock.loopNow());
    }
    // For the const readers (reports, saves): the cycles not yet caught up are part of what they read.
    void settleForReading() const { const_cast<CIA6526*>(this)->settle(); }
    // Something touched the chip: it catches up and leaves its quiet span.
    void wake() {
        settle();
        quietClock.wake();
    }

    void setVideoMode(VideoMode mode);
    // Sets the interrupt mask at once (effective from the next cycle), as a register write would.
    void setInterruptMask(uint8_t mask);
    // CNT pin level (true = high); rising edges count and shift.
    void setCNT(bool level);
    // Sets interrupt flags; the interrupt output follows one cycle after the cycle they are seen in.
    void raiseInterrupt(uint8_t bits);
    void clearInterrupt(uint8_t bits);

    // The interrupt output (the IR bit): what /IRQ carries.
    bool interruptPending() const { return interrupts.pending(); }
    // The interrupt mask and flags (bit 7 the IR latch), as the monitor shows them.
    uint8_t interruptMask() const { return interrupts.mask; }
    uint8_t interruptFlags() const { return interrupts.flags; }

    // Port B as the pins carry it: outputs from the latch, inputs pulled up, and PB6/PB7 replaced by
    // the timer outputs while PBON selects them (whatever the direction register says).
    uint8_t portBOutputs() const {
        uint8_t value = static_cast<uint8_t>(prb | ~ddrb);
        if (timerA.control & CIATimer::kOutputOnPort) {
            value = static_cast<uint8_t>((value & 0xBF) | (timerA.output() ? 0x40 : 0));
        }
        if (timerB.control & CIATimer::kOutputOnPort) {
            value = static_cast<uint8_t>((value & 0x7F) | (timerB.output() ? 0x80 : 0));
        }
        return value;
    }

    // --- the ports and the units (public so the monitor's back end, the machine builder, the save
    // payloads and the tests can reach them) ---
    TraceManager* traceManager = nullptr;
    uint8_t pra = 0xFF;
    uint8_t prb = 0xFF;
    uint8_t ddra = 0;
    uint8_t ddrb = 0;
    // The two timers; their control registers are CRA and CRB, whose upper bits the serial port
    // (CRA bit 6), the time of day (CRA bit 7: 50 Hz input) and the alarm select (CRB bit 7) read.
    CIATimer timerA;
    CIATimer timerB;
    // One-shot bits as they stood after the previous cycle's write: bit 0 timer A, bit 1 timer B.
    uint8_t oneShotHistory = 0;
    CIAInterruptControl interrupts;
    CIATimeOfDay timeOfDay;
    CIASerialPort serial;
    bool logEnabled = false;
    VideoMode videoMode = VideoMode::NTSC;

protected:
    // One cycle of the logic before the devices: finish the current cycle, then count, underflow and
    // latch the interrupt for the next. Inline because it runs for every machine cycle; a timer that
    // counts without reaching zero is a few bit tests and a decrement.
    void tickBeforeDevices() {
        if (quietClock.inSpan()) {
            // Nothing but steady counting until the span ends or something touches the chip.
            quietClock.takeSpanCycle();
            timerA.quietCycle();
            timerB.quietCycle();
            timeOfDay.countQuietly(1);
            return;
        }
        const uint8_t history = oneShotHistory;
        const uint8_t oneShotNow = CIAQuietClock::oneShotBits(timerA, timerB);
        oneShotHistory = oneShotNow;
        const uint8_t oneShot = static_cast<uint8_t>(history | oneShotNow);
        timerA.beginCycle();
        timerB.beginCycle();
        if (serial.flagCycle()) raiseInterrupt(kIcrSerial);
        interrupts.beginCycle();

        const bool underflowA = timerA.cycle(CIATimer::kCountsClockA, (oneShot & 1) != 0);
        if (underflowA) timerAUnderflowed();
        serial.timerCycle(underflowA, (timerA.control & kCraSerialOut) != 0);

        if (timerB.cycle(CIATimer::kCountsClockB, (oneShot & 2) != 0)) timerBUnderflowed();

        if (interrupts.latchDue()) setInterruptLatch();

        // The time of day moves only on its input ticks (CRA bit 7 picks 50 Hz).
        if (timeOfDay.cycle() && timeOfDay.inputTick((timerA.control & 0x80) != 0)) raiseInterrupt(kIcrAlarm);
    }
    // After the devices: whether an enabled flag stands now decides the interrupt of the next cycle.
    void tickAfterDevices() {
        if (quietClock.inSpan()) return;
        interrupts.endCycle();
        quietClock.startSpan(
            CIAQuietClock::measureSpan(timerA, timerB, interrupts, serial, timeOfDay, oneShotHistory));
    }
    // Drives the interrupt output and remembers the level, so tick can skip unchanged levels.
    void driveInterruptOutput(bool asserted);

    CIAQuietClock quietClock;

private:
    // CRA bit 6: the serial port shifts out.
    static constexpr uint8_t kCraSerialOut = 0x40;

    // Reached between the loop's catch-ups the chip is still inside its quiet span; the full steps
    // are for a caller the loop did not see coming, and run the reference path.
    void catchUpTo(uint64_t now);
    // What an underflow does beyond the timer: the interrupt flag, timer B counting A's underflows.
    void timerAUnderflowed();
    void timerBUnderflowed();
    void setInterruptLatch();
};
