#include "board/CIA6526.h"

#include "diagnostics/TraceManager.h"

// The serial port: the output shifter clocked by timer A, its flag, and the CNT input.
// Part of the one CIA6526 class split by concern (see CIA6526.cpp).

// Serial output, clocked by timer A underflows that do not follow one in the previous cycle: the
// first takes a waiting byte, each further one a half bit; after fifteen the flag follows four
// cycles later, and a byte waiting by then is taken at the sixteenth.
void CIA6526::serialTimerEvent(bool underflowNow) {
    const bool previous = underflowAPrevious;
    underflowAPrevious = underflowNow;
    if (!underflowNow || !(timerA.control & kCraSerialOut)) return;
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
        if (serialFlagDelay == 0 && sdrFull) {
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
    if (shiftCount == 15) serialFlagDelay = 4;
}

// Leaving output mode while the chip drove CNT low (seen three to four cycles late, and for one
// cycle right after a falling edge inside a byte) leaves the serial flag to be raised when output
// mode comes back.
void CIA6526::serialModeSwitched(uint8_t newCra) {
    if (newCra & kCraSerialOut) {
        if (serialRestartFlag) raiseInterrupt(kIcrSerial);
        serialRestartFlag = false;
        return;
    }
    const bool lateLow = (cntTrail & 0x18) != 0;
    const bool freshFall = (cntTrail & 0x07) == 0x03 && shiftActive && shiftCount < 15;
    serialRestartFlag = lateLow || freshFall;
}

void CIA6526::serialFlagDue() {
    raiseInterrupt(kIcrSerial);
    if (!sdrFull) {
        shiftActive = false;
        shiftCount = 0;
    }
}

// in while the serial port is an input.
void CIA6526::setCNT(bool level) {
    wake();
    const bool rising = !cntLevel && level;
    if (ciaTraceOn(traceBit(TraceDetail::CiaCnt))) {
        traceLine(std::string(":CNT] level=") + (level ? "H" : "L") + " rising=" + (rising ? "Y" : "N"));
    }
    previousCntLevel = cntLevel;
    cntLevel = level;
    if (!rising) return;
    if ((timerA.control & 0x21) == 0x21) timerA.scheduleCount();
    if ((timerB.control & 0x61) == 0x21) timerB.scheduleCount();
    if (!(timerA.control & kCraSerialOut)) {
        shiftRegister = static_cast<uint8_t>((shiftRegister << 1) | 1);  // SP idles high
        if (++shiftCount >= 8) {
            sdr = shiftRegister;
            shiftCount = 0;
            raiseInterrupt(kIcrSerial);
        }
    }
}
