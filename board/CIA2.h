#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "board/CIA6526.h"
#include "board/IECCommandDecoder.h"
#include "iec/ComputerSerialPort.h"
#include "video/VicBankSource.h"

class CPU;
class IECBUS;
class RS232Device;
class Vic;
struct ChunkHeader;

// Port A's serial-bus side and the decoder's state as one record (for the monitor's texts).
// Released and input values are true for a high (released) line.
struct IECLineSnapshot {
    uint8_t pra = 0;
    uint8_t ddra = 0;
    bool atnOutReleased = true;
    bool clkOutReleased = true;
    bool dataOutReleased = true;
    bool clkIn = true;
    bool dataIn = true;
    bool srqIn = true;
    bool legacyEnabled = false;
    bool legacyListening = false;
    bool legacyTalking = false;
    uint8_t legacySecondary = 0xFF;
};

// The C64's second CIA ($DD00): VIC bank select and serial-bus lines on port A, the user port's
// RS-232 lines on port A bit 2 and port B, interrupt output on the processor's NMI input. Beside the
// line level it carries a decoder (IECCommandDecoder, off unless a loaded "CI2X" chunk switches it
// on) that turns bytes sent under ATN into command-level calls on the serial bus.
class CIA2 final : public CIA6526, public ComputerSerialPort, public VicBankSource {
public:
    CIA2();

    // --- CIA6526 operations ---
    void reset() override;
    std::string describe(const std::string& section) const override;
    void tickDevices(uint32_t cycles) override {
        if (rs232Device != nullptr) tickRs232(cycles);
    }
    // CIA6526::tick with the devices called directly (runs every machine cycle).
    void tick(uint32_t cycles) {
        settle();
        for (uint32_t i = 0; i < cycles; ++i) {
            tickBeforeDevices();
            if (rs232Device != nullptr) tickRs232(1);
            tickAfterDevices();
        }
    }
    // The run loop's catch-up (see CIARunClock): a user-port device needs every cycle.
    void runTo(uint64_t now) {
        tick(rs232Device == nullptr ? quietClock.takeQuietCycles(now, timerA, timerB, timeOfDay) : quietClock.takeDue(now));
    }
    uint64_t quietUntil() const { return rs232Device == nullptr ? CIA6526::quietUntil() : quietClock.nextCycle(); }
    // The run loop's step, after it moved its count on by the step's cycles.
    void clock(uint64_t now, uint32_t /*cycles*/) {
        if (now < quietClock.wakeAt) return;
        runTo(now);
        quietClock.wakeAt = quietUntil();
    }
    int chipIndex() const override { return 2; }
    std::string_view chipName() const override { return "CIA2"; }
    uint8_t readPortA() override;
    uint8_t readPortB() override;
    void portAWritten(uint8_t outputs) override;
    void portBWritten(uint8_t outputs) override;
    void setInterruptOutput(bool asserted) override;
    TraceTimestamp logTimestamp() const override;

    // First address of the 16 KiB bank the video chip sees.
    uint16_t vicBankBase() const override { return static_cast<uint16_t>(((ddra & ~pra) & 3) << 14); }

    // Puts port A's ATN, CLK and DATA outputs onto the serial bus (inverting drivers).
    void driveIECOutputs();

    // Serial-bus notifications: asserted = the resolved line is pulled low.
    void onATNChanged(bool asserted) override;
    void onCLKChanged(bool asserted) override;
    void onDataChanged(bool asserted) override;
    // SRQ level (true = high), reported on every re-evaluation; a falling edge raises FLAG.
    void onSRQChanged(bool high) override;

    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);

    std::string describeIEC() const;
    void updateRS232Outputs();

    // --- collaborators (plain, non-owning; set by the machine builder) ---
    CPU* cpu = nullptr;
    IECBUS* iecBus = nullptr;
    RS232Device* rs232Device = nullptr;
    Vic* vic = nullptr;

    // The serial-bus command decoder with the resolved ATN and DATA levels.
    IECCommandDecoder decoder;
    bool nmiOutput = false;

    // Port A's serial-bus outputs and the resolved inputs, true for a released (high) line. An input
    // pin floats high on the CIA's pull-up, and the inverting driver behind it pulls the line low
    // just as an output written 1 does.
    bool atnOutReleased() const { return !((pra | ~ddra) & 0x08); }
    bool clkOutReleased() const { return !((pra | ~ddra) & 0x10); }
    bool dataOutReleased() const { return !((pra | ~ddra) & 0x20); }
    bool busClkReleased() const;
    bool busDataReleased() const;
    bool busSrqReleased() const;

private:
    void tickRs232(uint32_t cycles);
    bool iecTraceOn() const;
    void traceIEC(const std::string& body);
    bool loadRegisterChunk(const ChunkHeader& header, StateReader& reader);
    bool loadRuntimeChunk(const ChunkHeader& header, StateReader& reader);
};
