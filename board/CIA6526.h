#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "diagnostics/TraceManager.h"
#include "diagnostics/TraceTimestamp.h"
#include "machine/VideoMode.h"

class StateWriter;
class StateReader;

// A CIA time of day, kept in binary and in 24-hour form; BCD exists only at the registers.
// Register writes can store more than a clock reaches (tenths up to 15, seconds and minutes up to 85,
// hours up to 45); such a field wraps to 0 at its next increment.
struct TodTime {
    uint8_t tenths = 0;
    uint8_t seconds = 0;
    uint8_t minutes = 0;
    uint8_t hours = 0;

    bool operator==(const TodTime&) const = default;

    // True when every field holds a value that a register write can store.
    bool isStorable() const { return tenths <= 15 && seconds <= 85 && minutes <= 85 && hours <= 45; }
};
static_assert(sizeof(TodTime) == 4, "the tick compares two times as one word");

// The register file as saved by saveRegisters. Loads read into one of these first and apply it only
// when the whole payload has been read and checked, so a refused chunk leaves the chip untouched.
struct CIARegisterPayload {
    uint8_t pra = 0xFF;
    uint8_t prb = 0xFF;
    uint8_t ddra = 0;
    uint8_t ddrb = 0;
    uint16_t timerALatch = 0;
    uint16_t timerBLatch = 0;
    uint8_t cra = 0;
    uint8_t crb = 0;
    uint8_t icrFlags = 0;
    uint8_t icrMask = 0;
    uint8_t sdr = 0;
    TodTime tod;
    TodTime alarm;
};

// The run-time state as saved by saveRuntime (staged the same way).
struct CIARuntimePayload {
    VideoMode videoMode = VideoMode::NTSC;
    uint16_t timerA = 0;
    uint16_t timerASnapshot = 0;
    bool timerASnapshotValid = false;
    uint16_t timerB = 0;
    uint16_t timerBSnapshot = 0;
    bool timerBSnapshotValid = false;
    TodTime todLatch;
    bool todLatched = false;
    uint32_t todCycleAccumulator = 0;
    bool alarmWriteSelect = false;
    bool alarmFired = false;
    bool cntLevel = true;
    bool previousCntLevel = true;
    uint8_t shiftRegister = 0;
    uint8_t shiftCount = 0;
};

// MOS 6526 complex interface adapter: ports, two interval timers, time-of-day clock with alarm,
// serial register and interrupt control. CIA1 and CIA2 derive from it and supply the port wiring,
// the interrupt destination and their per-cycle devices.
//
// The per-step path (tick) calls no virtual operation except tickDevices; the interrupt output is
// re-driven from tick only when the pending state differs from what was last driven.
class CIA6526 {
public:
    static constexpr uint32_t kTodPeriodNtsc = 102273;
    static constexpr uint32_t kTodPeriodPal = 98525;

    // Interrupt flag bits (ICR).
    static constexpr uint8_t kIcrTimerA = 0x01;
    static constexpr uint8_t kIcrTimerB = 0x02;
    static constexpr uint8_t kIcrAlarm = 0x04;
    static constexpr uint8_t kIcrSerial = 0x08;
    static constexpr uint8_t kIcrFlag = 0x10;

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

    // Advances timers, time of day, alarm, devices and the interrupt output by processor cycles.
    // CIA1 and CIA2 have their own tick with the same steps and their devices called directly.
    void tick(uint32_t cycles) {
        tickBeforeDevices(cycles);
        tickDevices(cycles);
        tickAfterDevices();
    }

    void setVideoMode(VideoMode mode);
    void setInterruptMask(uint8_t mask);
    void setCNT(bool level);
    void raiseInterrupt(uint8_t bits);
    void clearInterrupt(uint8_t bits);
    void updateInterruptFlag();

    // icrFlags & icrMask & $1F is non-zero: what the interrupt output carries.
    bool interruptPending() const { return (icrFlags & icrMask & 0x1F) != 0; }

    // --- common state payloads (the subclass writes the chunk tag and version around them) ---
    void saveRegisters(StateWriter& writer) const;
    bool loadRegisters(StateReader& reader);
    void saveRuntime(StateWriter& writer) const;
    bool loadRuntime(StateReader& reader);

    // Staged forms for subclasses whose chunks carry further fields: read (and range-check) into a
    // payload first, apply only after everything of the chunk has been read.
    static bool readRegisterPayload(StateReader& reader, CIARegisterPayload& out);
    static bool readRuntimePayload(StateReader& reader, CIARuntimePayload& out);
    void applyRegisterPayload(const CIARegisterPayload& payload);
    void applyRuntimePayload(const CIARuntimePayload& payload);

    static std::string hexByte(uint8_t value);
    static std::string hexWord(uint16_t value);

    // --- state (public so the monitor's back end and the machine builder can reach it) ---
    TraceManager* traceManager = nullptr;
    uint8_t pra = 0xFF;
    uint8_t prb = 0xFF;
    uint8_t ddra = 0;
    uint8_t ddrb = 0;
    uint16_t timerA = 0;
    uint16_t timerASnapshot = 0;
    bool timerASnapshotValid = false;
    uint16_t timerB = 0;
    uint16_t timerBSnapshot = 0;
    bool timerBSnapshotValid = false;
    uint16_t timerALatch = 0;
    uint16_t timerBLatch = 0;
    uint8_t cra = 0;
    uint8_t crb = 0;
    uint8_t icrFlags = 0;
    uint8_t icrMask = 0;
    uint8_t sdr = 0;
    TodTime tod;
    TodTime alarm;
    TodTime todLatch;
    uint32_t todCycleAccumulator = 0;
    uint32_t todPeriod = kTodPeriodNtsc;
    bool todLatched = false;
    bool alarmWriteSelect = false;
    // True while the clock equals the alarm and that match has already raised ICR bit 2; the flag is
    // raised again only after the two have differed.
    bool alarmFired = true;
    bool cntLevel = true;
    bool previousCntLevel = true;
    uint8_t shiftRegister = 0;
    uint8_t shiftCount = 0;
    bool logEnabled = false;
    VideoMode videoMode = VideoMode::NTSC;

protected:
    // The per-step work around the devices, inline because it runs for every machine cycle: a running
    // timer that does not reach zero is one subtraction, the time of day one addition; the loops
    // behind them run only when something underflows or carries.
    // Fields are stored only when they change: a byte store may alias any field, and unchanged
    // stores would make the compiler reload everything after them.
    void tickBeforeDevices(uint32_t cycles) {
        if ((cra & 0x21) == 0x01) {  // started and counting processor cycles
            const uint16_t a = timerA;
            if (a > cycles) {
                timerA = static_cast<uint16_t>(a - cycles);
            } else if (cycles != 0) {
                runTimerA(cycles);
            }
        }
        if ((crb & 0x61) == 0x01) {
            const uint16_t b = timerB;
            if (b > cycles) {
                timerB = static_cast<uint16_t>(b - cycles);
            } else if (cycles != 0) {
                runTimerB(cycles);
            }
        }
        // After a switch to the shorter period the accumulator may already exceed it.
        const uint32_t accumulated = todCycleAccumulator, period = todPeriod;
        if (accumulated < period && cycles < period - accumulated) {
            todCycleAccumulator = accumulated + cycles;
        } else {
            advanceTod(cycles);
        }
        if (sameTime(tod, alarm)) {
            if (!alarmFired) fireAlarm();
        } else if (alarmFired) {
            alarmFired = false;
        }
    }
    void tickAfterDevices() {
        const uint8_t flags = icrFlags;
        const uint8_t summarised = static_cast<uint8_t>((flags & 0x7F) | ((flags & 0x1F) != 0 ? 0x80 : 0));
        if (summarised != flags) icrFlags = summarised;
        if (traceManager != nullptr && traceManager->enabled) traceIrqState();
        const bool pending = interruptPending();
        if (pending != interruptOutputLevel) driveInterruptOutput(pending);
    }
    static bool sameTime(const TodTime& a, const TodTime& b) {
        uint32_t x, y;
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        return x == y;
    }

    // Drives the interrupt output and remembers the level, so tick can skip unchanged levels.
    void driveInterruptOutput(bool asserted);
    // Subclass resets release their output themselves; they call this to keep the record in step.
    void noteInterruptOutput(bool asserted) { interruptOutputLevel = asserted; }

private:
    void runTimerA(uint32_t cycles);
    void runTimerB(uint32_t cycles);
    void countTimerBOnce();
    void underflowTimerBOnce();
    void shiftSerial();
    void advanceTod(uint32_t cycles);
    void fireAlarm();
    void writeTodRegister(unsigned reg, uint8_t value);
    uint8_t readTodRegister(unsigned reg);
    void traceTimerUnderflow(char timer, uint16_t value);
    void traceIrqState();
    void traceRegisterWrite(unsigned reg, uint8_t value);
    void traceLine(const std::string& body);
    bool ciaTraceOn(uint64_t detailBit) const;

    void describePorts(std::string& out) const;
    void describeTimers(std::string& out) const;
    void describeTod(std::string& out) const;
    void describeIcr(std::string& out) const;
    void describeSerial(std::string& out) const;
    void describeMode(std::string& out) const;

    bool interruptOutputLevel = false;
};
