#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "board/CIAHexText.h"
#include "board/CIAQuietStretch.h"
#include "board/CIARunClock.h"
#include "diagnostics/TraceTimestamp.h"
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

// Port A's serial-bus side and the decoder's roles, for the monitor's summary. Output and input
// levels are 1 for a released (high) line.
struct CIA2IecSnapshot {
    uint8_t pra = 0;
    uint8_t ddra = 0;
    uint8_t atnOut = 1;
    uint8_t clkOut = 1;
    uint8_t dataOut = 1;
    uint8_t clkIn = 1;
    uint8_t dataIn = 1;
    uint8_t srqIn = 1;
    uint8_t legacyDecodeEnabled = 0;
    uint8_t legacyListener = 0;
    uint8_t legacyTalker = 0;
    uint8_t legacySecondary = 0xFF;
};

// The C64's second CIA at $DD00, a chip model of its own: VIC bank select and the serial-bus lines
// on port A, the user port's RS-232 lines on PA2 and port B, the interrupt output on the processor's
// NMI input (the whole level after every change; the processor takes the rising edge).
//
// Timer A counts cycle by cycle and a one-shot stops with the latch in the counter. Timer B counts
// cycles, or timer-A underflows and CNT edges collected as pending counts. There is no shift
// register: the serial data register is a plain byte. Beside the line level a decoder (off unless a
// loaded "CI2X" chunk switches it on) turns the bytes sent under ATN into command-level bus calls.
class CIA2 : public ComputerSerialPort, public VicBankSource {
public:
    static constexpr uint16_t kBase = 0xDD00;
    static constexpr uint32_t kTenthPeriodPal = 98525;
    static constexpr uint32_t kTenthPeriodNtsc = 102273;

    CIA2();
    virtual ~CIA2() = default;
    CIA2(const CIA2&) = delete;
    CIA2& operator=(const CIA2&) = delete;

    void reset();
    void setVideoMode(VideoMode mode);
    // Between events most steps only count: until a timer or the tenth runs out or the chip is
    // touched, nothing but the counters moves (with an RS-232 device every step runs in full).
    void tick(uint32_t cycles) {
        if (rs232 == nullptr && quiet.countThrough(cycles, timerA, timerB, todCycles)) return;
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
    uint8_t interruptMask() const { return icrMask; }
    uint8_t interruptFlags() const { return icrFlags; }
    void setCNT(bool level);

    // "CIA2" (25 bytes) and "CI2X" (53 bytes). A chunk is taken whole or not at all.
    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);

    // First address of the VIC's 16 KiB bank: an input bit counts as high.
    uint16_t vicBankBase() const override { return static_cast<uint16_t>(((ddra & ~pra) & 3) * 0x4000); }
    void updateRS232Outputs();
    void captureIECLines(CIA2IecSnapshot& snapshot) const;

    // --- serial bus ---
    // Puts port A's ATN, CLK and DATA outputs on the bus, one line after the other.
    void driveIECOutputs();
    // Bus reports; asserted = the resolved line is low.
    void onATNChanged(bool asserted) override;
    void onCLKChanged(bool asserted) override;
    void onDataChanged(bool asserted) override;
    // The SRQ level (true = released), reported before and after every drive run; a falling edge sets FLAG.
    void onSRQChanged(bool level) override;
    // One completed byte sent under ATN, turned into a command-level bus call.
    void decodeCommandByte(uint8_t byte);

    // --- reports ---
    // Register report for "port", "timer", "tod", "icr", "serial", "vic", "iec" or "all".
    std::string describe(const std::string& section) const;
    // The serial-bus summary.
    std::string describeIEC() const;

    TraceTimestamp logTimestamp() const;

    // --- collaborators (plain, non-owning; set by the machine builder) ---
    CPU* cpu = nullptr;
    IECBUS* iecBus = nullptr;
    Logger* logger = nullptr;
    RS232Device* rs232 = nullptr;
    TraceManager* traceManager = nullptr;
    Vic* vic = nullptr;

    // --- state ---
    VideoMode videoMode = VideoMode::NTSC;

    // Serial-bus lines and the legacy decoder.
    uint8_t legacyDevice = 0xFF;
    uint8_t legacySecondary = 0xFF;
    bool legacyListener = false;
    bool legacyTalker = false;
    bool clkAsserted = false;
    bool atnAsserted = false;
    bool awaitFirstClock = false;
    bool skipNextRelease = false;
    bool srqLevel = false;
    bool dataAsserted = true;
    bool atnLastSeen = false;
    uint8_t legacyShift = 0;
    int32_t legacyBitCount = 0;

    uint8_t pra = 0x07;
    uint8_t prb = 0xFF;
    uint8_t ddra = 0;
    uint8_t ddrb = 0;
    uint16_t timerALatch = 0;
    uint16_t timerBLatch = 0;
    uint16_t timerA = 0;
    uint16_t timerB = 0;
    // Tenths, seconds, minutes, hours, each a plain binary byte.
    std::array<uint8_t, 4> todAlarm{};
    std::array<uint8_t, 4> tod{};
    std::array<uint8_t, 4> todLatch{};
    uint32_t todCycles = 0;
    uint32_t todPeriod = kTenthPeriodNtsc;
    bool todLatched = false;
    bool todAlarmWrite = false;
    bool todAlarmFired = false;
    // The clock was written equal to the alarm since the last tenth.
    bool clockWrittenToAlarm = false;
    // Events timer B has not counted yet (it counts them when it runs in the matching mode).
    uint32_t pendingCntEdges = 0;
    uint32_t pendingTimerAUnderflows = 0;
    uint8_t cra = 0;
    uint8_t crb = 0;
    uint16_t timerASnapshot = 0;
    uint16_t timerBSnapshot = 0;
    bool timerASnapshotValid = false;
    bool timerBSnapshotValid = false;
    uint8_t icrMask = 0;
    uint8_t icrFlags = 0;
    bool nmiOutput = false;
    uint8_t sdr = 0xFF;
    bool cntLevel = true;
    bool cntLastLevel = true;
    bool legacyDecodeEnabled = false;
    bool loggingEnabled = false;

private:
    void tickSteps(uint32_t cycles);
    // Something outside the step changed the chip: the next step runs in full.
    void wake() { quiet.end(); }
    void tickTimerA(uint32_t cycles);
    void tickTimerB(uint32_t cycles);
    // Counts up to `count` timer-B events; returns how many it took (it stops at a one-shot underflow).
    uint32_t countTimerB(uint32_t count);
    void timerBUnderflow();
    void updateNmiOutput();
    void advanceTod();
    void checkAlarm();
    void alarmForWrittenClock();
    void traceTodLatch();

    uint8_t readPortA();
    uint8_t readPortB();
    uint8_t readTod(unsigned reg);
    uint8_t readInterruptControl();
    void writePort(unsigned reg, uint8_t value);
    void writeTod(unsigned reg, uint8_t value);
    void writeInterruptControl(uint8_t value);
    void writeControlA(uint8_t value);
    void writeControlB(uint8_t value);

    bool traceOn(uint64_t detailBit) const;
    void traceLine(const std::string& text) const;
    void traceIrq() const;
    void traceTimer(char timer, uint16_t value) const;
    // Serial-bus trace lines: the IEC detail bit; traceIec prefixes "[CIA2:IEC] " to the body.
    bool iecTraceOn() const;
    void traceIec(const std::string& body) const;

    CIAQuietStretch quiet;
};
