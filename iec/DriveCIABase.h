#pragma once

#include <array>
#include <cstdint>

// Pointers into a live drive CIA, for the monitor; reading through them has no side effect.
struct CiaRegisterView {
    const uint8_t* pra = nullptr;
    const uint8_t* prb = nullptr;
    const uint8_t* ddra = nullptr;
    const uint8_t* ddrb = nullptr;
    const uint8_t* icrFlags = nullptr;
    // Timer A low through CRB: timer bytes, TOD tenths/seconds/minutes/hours, SDR, ICR mask, CRA, CRB.
    std::array<const uint8_t*, 12> registers{};
    const uint16_t* timerACounter = nullptr;
    const uint16_t* timerALatch = nullptr;
    const uint16_t* timerBCounter = nullptr;
    const uint16_t* timerBLatch = nullptr;
};

struct CiaReadRecord {
    bool valid = false;
    uint16_t pc = 0xFFFF;
    uint16_t returnAddress = 0xFFFF;
    uint16_t address = 0;
    uint8_t reg = 0;
    uint8_t value = 0;
};

struct CiaWriteRecord : CiaReadRecord {
    uint8_t prAfter = 0;
    uint8_t ddr = 0;
};

// How a drive CIA is wired to the serial bus, and what the drive's processor last did with it.
struct CiaDebugView {
    bool present = false;
    const char* chipName = "";
    uint8_t pr = 0xFF;
    uint8_t ddr = 0;
    uint8_t rawPortA = 0xFF;
    uint8_t rawPortB = 0xFF;
    bool atnIn = false;
    bool clkIn = false;
    bool dataIn = false;
    bool srqIn = false;
    bool busDirOutput = false;
    bool atnAckDataLow = false;
    bool datOutLow = false;
    bool clkOutLow = false;
    bool atnLow = false;
    bool clkLow = false;
    bool dataLow = false;
    bool dataLowOut = false;
    bool clkLowOut = false;
    std::array<CiaWriteRecord, 8> lastWrites{};
    std::array<CiaReadRecord, 8> lastReads{};
    uint32_t sameCount = 0;
    uint8_t repeatedValue = 0xFF;
};

// A drive's 6526 as the drive and the monitor see it. The hooks are the chip's wiring: they run
// when a port is written, the interrupt output is re-evaluated or the serial port moves a bit,
// never once per cycle.
class DriveCIABase {
public:
    virtual ~DriveCIABase() = default;
    virtual CiaRegisterView registerView() const = 0;
    virtual CiaDebugView debugView() const { return {}; }
    virtual void reset() = 0;
    virtual void portAWritten(uint8_t pra, uint8_t ddra) {
        (void)pra;
        (void)ddra;
    }
    virtual void portBWritten(uint8_t prb, uint8_t ddrb) {
        (void)prb;
        (void)ddrb;
    }
    virtual void irqChanged(bool level) { (void)level; }
    virtual void serialBitOut(bool bit) { (void)bit; }
    virtual void serialClockPulse() {}
    virtual void serialDone() {}
};
