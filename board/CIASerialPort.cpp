#include "board/CIASerialPort.h"

void CIASerialPort::reset() {
    sdr = 0;
    shiftRegister = 0;
    shiftCount = 0;
    underflowPrevious = false;
    sdrFull = shiftActive = false;
    flagDelay = 0;
    cntOutput = true;
    cntTrail = 0;
    restartFlag = false;
    sdrWritePending = false;
    cntLevel = previousCntLevel = true;
}

// Serial output, clocked by timer A underflows that do not follow one in the previous cycle: the
// first takes a waiting byte, each further one a half bit; after fifteen the flag follows four
// cycles later, and a byte waiting by then is taken at the sixteenth.
void CIASerialPort::timerEvent(bool underflowNow, bool outputMode) {
    const bool previous = underflowPrevious;
    underflowPrevious = underflowNow;
    if (!underflowNow || !outputMode) return;
    if (previous) {
        // Underflows in back-to-back cycles (latch 0) never take the byte, but CNT follows them.
        if (sdrFull && !shiftActive) cntOutput = !cntOutput;
        return;
    }
    if (!shiftActive) {
        if (!sdrFull) {
            // The last half bit ends at the underflow after the flag.
            cntOutput = true;
            return;
        }
        shiftRegister = sdr;
        sdrFull = false;
        shiftActive = true;
        shiftCount = 1;
        cntOutput = false;
        return;
    }
    if (shiftCount >= 15) {
        if (flagDelay == 0 && sdrFull) {
            shiftRegister = sdr;
            sdrFull = false;
            shiftCount = 0;
            cntOutput = !cntOutput;
        } else {
            cntOutput = true;  // the last half bit ends here, whether or not the flag came yet
        }
        return;
    }
    ++shiftCount;
    cntOutput = !cntOutput;
    if (shiftCount == 15) flagDelay = 4;
}

void CIASerialPort::byteSent() {
    if (!sdrFull) {
        shiftActive = false;
        shiftCount = 0;
    }
}

// Leaving output mode while the chip drove CNT low (seen three to four cycles late, and for one
// cycle right after a falling edge inside a byte) leaves the serial flag to be raised when output
// mode comes back.
bool CIASerialPort::switchMode(bool outputMode) {
    bool raise = false;
    if (outputMode) {
        raise = restartFlag;
        restartFlag = false;
    } else {
        const bool lateLow = (cntTrail & 0x18) != 0;
        const bool freshFall = (cntTrail & 0x07) == 0x03 && shiftActive && shiftCount < 15;
        restartFlag = lateLow || freshFall;
    }
    shiftActive = false;
    shiftCount = 0;
    cntOutput = true;
    flagDelay = 0;
    if (!outputMode) sdrFull = sdrWritePending = false;
    return raise;
}

bool CIASerialPort::shiftIn() {
    shiftRegister = static_cast<uint8_t>((shiftRegister << 1) | 1);  // SP idles high
    if (++shiftCount < 8) return false;
    sdr = shiftRegister;
    shiftCount = 0;
    return true;
}
