#pragma once

#include <cstdint>

// The CIA's serial port: the serial data register (SDR), the shifter behind it, and the CNT pin.
// In output mode (CRA bit 6) timer A's underflows clock the shifter, the chip driving CNT; in input
// mode rising CNT edges shift the SP line in. The chip tells it the mode and the underflows, and
// raises the serial interrupt flag when a call answers true.
class CIASerialPort {
public:
    void reset();

    // One cycle, after timer A: its underflow (or the one of the cycle before) clocks the shifter,
    // the CNT history moves on, and an SDR write of the cycle before reaches the shifter.
    void timerCycle(bool underflowNow, bool outputMode) {
        if (underflowPrevious | underflowNow) timerEvent(underflowNow, outputMode);
        cntTrail = static_cast<uint8_t>((cntTrail << 1) | (cntOutput ? 0 : 1));
        if (sdrWritePending) {
            sdrFull = true;
            sdrWritePending = false;
        }
    }
    // The start of a cycle: true when the flag of a finished byte is due now.
    bool flagCycle() {
        if (flagDelay == 0 || --flagDelay != 0) return false;
        byteSent();
        return true;
    }

    // An SDR write; in output mode the shifter sees the new byte from the second cycle on.
    void writeData(uint8_t value, bool outputMode) {
        sdr = value;
        if (outputMode) sdrWritePending = true;
    }
    // A CRA write that changes the direction resets the shifter; true when the flag of a byte whose
    // output was cut off comes now.
    bool switchMode(bool outputMode);
    // The CNT input level; true on a rising edge.
    bool setCnt(bool level) {
        const bool rising = !cntLevel && level;
        previousCntLevel = cntLevel;
        cntLevel = level;
        return rising;
    }
    // A rising CNT edge in input mode shifts a bit in; true when that completed a byte (now in SDR).
    bool shiftIn();
    // CNT as both sides see it: high unless the pin or the chip's own output pulls it low.
    bool cntHigh() const { return cntLevel && cntOutput; }

    // Whether nothing is under way: no flag counting down, no SDR write on its way, CNT steady, no
    // underflow of the cycle before to follow up.
    bool settled() const {
        return flagDelay == 0 && cntTrail == (cntOutput ? 0 : 0xFF) && !sdrWritePending && !underflowPrevious;
    }

    // --- state (public for the chip's reports, saves and tests) ---
    uint8_t sdr = 0;
    uint8_t shiftRegister = 0;
    // Half bits the output shifter has clocked of the current byte (0-16); input mode: bits in.
    uint8_t shiftCount = 0;
    // Timer A underflowed in the previous cycle, a byte waits in the SDR, the shifter runs, cycles
    // until the serial flag (0 = none pending), the CNT level the chip drives.
    bool underflowPrevious = false;
    bool sdrFull = false;
    bool shiftActive = false;
    uint8_t flagDelay = 0;
    bool cntOutput = true;
    // Bit k: the chip drove CNT low k cycles ago (bit 0 this cycle).
    uint8_t cntTrail = 0;
    // Output mode was left while CNT was (late) low: the serial flag comes when it returns.
    bool restartFlag = false;
    // An SDR write of the cycle before, not yet visible to the shifter.
    bool sdrWritePending = false;
    bool cntLevel = true;
    bool previousCntLevel = true;

private:
    void timerEvent(bool underflowNow, bool outputMode);
    void byteSent();
};
