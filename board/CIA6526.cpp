#include "board/CIA6526.h"

#include <cstdio>

#include "board/CIATimerText.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "diagnostics/TraceManager.h"

namespace {

constexpr uint8_t kCrStart = 0x01;
constexpr uint8_t kCrForceLoad = 0x10;
constexpr uint8_t kCraSerialOut = 0x40;
constexpr uint8_t kCrStoredBits = 0xEF;  // bit 4 is a strobe and never stored

uint8_t toBcd(unsigned value) { return static_cast<uint8_t>(((value / 10 % 10) << 4) | (value % 10)); }

// Hours H:MM:SS.T as the registers hold them, the form of the time-of-day trace lines.
std::string timeText(const TodTime& t) {
    char text[40];
    std::snprintf(text, sizeof text, "%X:%02X:%02X.%X%s", t.hours & 0x1F, t.minutes, t.seconds, t.tenths,
                  (t.hours & 0x80) ? " PM" : "");
    return text;
}

const char* yesNo(bool condition) { return condition ? "Yes" : "No"; }

// Seconds and minutes: the units count 0-15 and carry only from 9; the tens count 0-7 and carry
// only from 5 (at 59). Returns true on the carry into the next register.
bool advanceSixty(uint8_t& value) {
    const uint8_t units = value & 0x0F;
    if (units != 9) {
        value = static_cast<uint8_t>((value & 0x70) | ((units + 1) & 0x0F));
        return false;
    }
    if (value == 0x59) {
        value = 0;
        return true;
    }
    value = static_cast<uint8_t>((value + 0x10) & 0x70);
    return false;
}

// Hours 1-12 with PM in bit 7: 9 carries into the tens, 11 goes to 12 and flips PM, 12 goes to 1;
// anything else steps its low digit modulo 16.
uint8_t advanceHours(uint8_t value) {
    const uint8_t pm = value & 0x80;
    const uint8_t hours = value & 0x1F;
    if (hours == 0x09) return static_cast<uint8_t>(pm | 0x10);
    if (hours == 0x11) return static_cast<uint8_t>((pm ^ 0x80) | 0x12);
    if (hours == 0x12) return static_cast<uint8_t>(pm | 0x01);
    return static_cast<uint8_t>(pm | (hours & 0x10) | ((hours + 1) & 0x0F));
}

// A time saved by the first chunk version (binary, 24-hour) in register form.
TodTime fromBinaryTime(const TodTime& t) {
    TodTime out;
    out.tenths = t.tenths & 0x0F;
    out.seconds = toBcd(t.seconds) & 0x7F;
    out.minutes = toBcd(t.minutes) & 0x7F;
    const unsigned hours = t.hours % 24u;
    const unsigned twelve = hours % 12u == 0 ? 12u : hours % 12u;
    out.hours = static_cast<uint8_t>(toBcd(twelve) | (hours >= 12 ? 0x80 : 0));
    return out;
}

}  // namespace

CIA6526::CIA6526() {
    reset();
    todPeriod = kTodInputPeriodNtsc;
    videoMode = VideoMode::NTSC;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void CIA6526::reset() {
    pra = 0xFF;
    prb = 0xFF;
    ddra = 0;
    ddrb = 0;
    timerA = timerASnapshot = 0;
    timerB = timerBSnapshot = 0;
    timerASnapshotValid = timerBSnapshotValid = false;
    timerALatch = timerBLatch = 0;
    cra = crb = 0;
    icrFlags = icrMask = icrMaskEffective = 0;
    sdr = 0;
    // The clock powers up (and resets) at 1:00:00.0, stopped until the tenths are written; the alarm
    // at 0:00:00.0.
    tod = TodTime{0, 0, 0, 0x01};
    alarm = TodTime{};
    todLatch = tod;
    todCycleAccumulator = 0;
    todDivider = 0;
    todStopped = true;
    todLatched = false;
    alarmWriteSelect = false;
    alarmFired = false;
    cntLevel = previousCntLevel = true;
    shiftRegister = 0;
    shiftCount = 0;
    logEnabled = false;
    countsA = countsB = loadsA = loadsB = 0;
    oneShotHistory = 0;
    irqConditionNow = irqConditionNext = false;
    icrReadNow = icrReadPrevious = false;
    timerBFlagWithheld = false;
    toggleA = toggleB = false;
    pulseA = pulseB = false;
    underflowAPrevious = false;
    sdrFull = shiftActive = false;
    serialFlagDelay = 0;
    cntOutput = true;
    cntTrail = 0;
    serialRestartFlag = false;
    sdrWritePending = false;
    reloadedA = reloadedB = false;
    wake();
}

void CIA6526::afterStateLoad() {
    wake();
    cra &= static_cast<uint8_t>(~kCrForceLoad);
    crb &= static_cast<uint8_t>(~kCrForceLoad);
    alarmWriteSelect = (crb & 0x80) != 0;
    todPeriod = videoMode == VideoMode::NTSC ? kTodInputPeriodNtsc : kTodInputPeriodPal;
    if (todCycleAccumulator >= todPeriod) todCycleAccumulator = 0;
    driveInterruptOutput(interruptPending());
}

void CIA6526::setVideoMode(VideoMode mode) {
    wake();
    videoMode = mode;
    todPeriod = mode == VideoMode::NTSC ? kTodInputPeriodNtsc : kTodInputPeriodPal;
    if (todCycleAccumulator >= todPeriod) todCycleAccumulator = 0;
}

void CIA6526::portAWritten(uint8_t /*outputs*/) {}
void CIA6526::portBWritten(uint8_t /*outputs*/) {}

// ---------------------------------------------------------------------------------------------
// Interrupts

void CIA6526::driveInterruptOutput(bool asserted) {
    interruptOutputLevel = asserted;
    setInterruptOutput(asserted);
}

void CIA6526::traceIrqState() {
    if (traceManager != nullptr && traceManager->enabled) {
        traceManager->traceCiaIrq(chipIndex(), icrFlags, interruptPending(), logTimestamp());
    }
}

void CIA6526::setInterruptLatch() {
    icrFlags |= kIcrIr;
    traceIrqState();
    if (!interruptOutputLevel) driveInterruptOutput(true);
}

void CIA6526::raiseInterrupt(uint8_t bits) {
    wake();
    icrFlags |= bits & 0x1F;
    if (bits & icrMaskEffective) irqConditionNext = true;
    traceIrqState();
}

void CIA6526::clearInterrupt(uint8_t bits) {
    wake();
    icrFlags &= static_cast<uint8_t>(~(bits & 0x1F));
    traceIrqState();
}

void CIA6526::setInterruptMask(uint8_t mask) {
    wake();
    icrMask = mask & 0x1F;
}

// Returns the flags and IR (also when the latch was held off by a read one cycle before but a flag
// would have set it), then clears flags and latch and releases the output.
uint8_t CIA6526::readInterruptControl() {
    wake();
    const bool ir = (icrFlags & kIcrIr) != 0 || irqConditionNow;
    const uint8_t result = static_cast<uint8_t>((icrFlags & 0x1F) | (ir ? kIcrIr : 0));
    icrFlags = 0;
    icrReadNow = true;
    traceIrqState();
    if (interruptOutputLevel) driveInterruptOutput(false);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Register interface

uint8_t CIA6526::readRegister(uint16_t reg) {
    switch (reg & 0x0F) {
    case 0x0: return readPortA();
    case 0x1: return readPortB();
    case 0x2: return ddra;
    case 0x3: return ddrb;
    case 0x4:
        timerASnapshot = timerA;
        timerASnapshotValid = true;
        return static_cast<uint8_t>(timerA & 0xFF);
    // The high bytes read the live counter: the chip has no read latch for its timers (a low-byte
    // read is only recorded for the monitor).
    case 0x5:
        timerASnapshotValid = false;
        return static_cast<uint8_t>(timerA >> 8);
    case 0x6:
        timerBSnapshot = timerB;
        timerBSnapshotValid = true;
        return static_cast<uint8_t>(timerB & 0xFF);
    case 0x7:
        timerBSnapshotValid = false;
        return static_cast<uint8_t>(timerB >> 8);
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB: return readTodRegister(reg & 0x0F);
    case 0xC: return sdr;
    case 0xD: return readInterruptControl();
    case 0xE: return cra;
    default: return crb;
    }
}

// Reading the hours freezes all four registers until the tenths are read; seconds and minutes
// read whatever is showing (frozen or live) and change nothing.
uint8_t CIA6526::readTodRegister(unsigned reg) {
    if (reg == 0xB && !todLatched) {
        todLatch = tod;
        todLatched = true;
    }
    const TodTime& shown = todLatched ? todLatch : tod;
    uint8_t value = 0;
    switch (reg) {
    case 0x8: value = shown.tenths; break;
    case 0x9: value = shown.seconds; break;
    case 0xA: value = shown.minutes; break;
    default: value = shown.hours; break;
    }
    if (reg == 0x8) todLatched = false;
    return value;
}

// Clock writes: hours stop the clock (and a 12 flips the PM bit written), tenths start a stopped one
// with the input divider at zero. Alarm writes neither stop nor start it.
void CIA6526::writeTodRegister(unsigned reg, uint8_t value) {
    uint8_t stored = 0;
    switch (reg) {
    case 0x8: stored = value & 0x0F; break;
    case 0x9:
    case 0xA: stored = value & 0x7F; break;
    default: stored = value & 0x9F; break;
    }
    auto field = [reg](TodTime& time) -> uint8_t& {
        switch (reg) {
        case 0x8: return time.tenths;
        case 0x9: return time.seconds;
        case 0xA: return time.minutes;
        default: return time.hours;
        }
    };
    if (alarmWriteSelect) {
        field(alarm) = stored;
    } else {
        if (reg == 0xB) {
            if ((stored & 0x1F) == 0x12) stored ^= 0x80;
            todStopped = true;
        } else if (reg == 0x8) {
            // Only a restart clears the divider: a tenths write to a running clock leaves the input
            // phase alone.
            if (todStopped) todDivider = 0;
            todStopped = false;
        }
        // A frozen read-out keeps showing the frozen time: writes reach the counters only, and a
        // tenths write does not release the freeze.
        field(tod) = stored;
    }
    checkAlarm();
}

// A CR write: a START edge sets the PB toggle flip-flop, the load strobe acts two cycles on, and a
// change of the serial direction resets the shifter.
void CIA6526::writeControl(uint8_t& cr, uint8_t value, uint8_t& loads, bool& toggle) {
    if (!(cr & kCrStart) && (value & kCrStart)) toggle = true;
    if (value & kCrForceLoad) loads |= 0x04;
    cr = value & kCrStoredBits;
}

// A high-byte latch write loads a stopped counter two cycles on; in the cycle of a reload the new
// latch is what the counter takes.
void CIA6526::writeLatchHigh(uint16_t& latch, uint16_t& counter, uint8_t cr, uint8_t& loads, bool reloadedNow,
                             uint8_t value) {
    latch = static_cast<uint16_t>((latch & 0x00FF) | (value << 8));
    if (reloadedNow) counter = latch;
    if (!(cr & kCrStart)) loads |= 0x04;
}

void CIA6526::writeRegister(uint16_t reg, uint8_t value) {
    wake();
    const unsigned r = reg & 0x0F;
    switch (r) {
    case 0x0:
        pra = value;
        portAWritten(static_cast<uint8_t>(pra | ~ddra));
        break;
    case 0x1:
        prb = value;
        portBWritten(static_cast<uint8_t>(prb | ~ddrb));
        break;
    case 0x2:
        ddra = value;
        portAWritten(static_cast<uint8_t>(pra | ~ddra));
        break;
    case 0x3:
        ddrb = value;
        portBWritten(static_cast<uint8_t>(prb | ~ddrb));
        break;
    case 0x4:
        timerALatch = static_cast<uint16_t>((timerALatch & 0xFF00) | value);
        if (reloadedA) timerA = timerALatch;
        break;
    case 0x5: writeLatchHigh(timerALatch, timerA, cra, loadsA, reloadedA, value); break;
    case 0x6:
        timerBLatch = static_cast<uint16_t>((timerBLatch & 0xFF00) | value);
        if (reloadedB) timerB = timerBLatch;
        break;
    case 0x7: writeLatchHigh(timerBLatch, timerB, crb, loadsB, reloadedB, value); break;
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB: writeTodRegister(r, value); break;
    case 0xC:
        sdr = value;
        // The shifter sees the new byte from the second cycle on.
        if (cra & kCraSerialOut) sdrWritePending = true;
        break;
    case 0xD:
        if (value & 0x80) {
            icrMask |= value & 0x1F;
        } else {
            icrMask &= static_cast<uint8_t>(~(value & 0x1F));
        }
        break;
    case 0xE:
        if ((cra ^ value) & kCraSerialOut) {
            serialModeSwitched(value);
            shiftActive = false;
            shiftCount = 0;
            cntOutput = true;
            serialFlagDelay = 0;
            if (!(value & kCraSerialOut)) sdrFull = sdrWritePending = false;
        }
        writeControl(cra, value, loadsA, toggleA);
        break;
    default:
        alarmWriteSelect = (value & 0x80) != 0;
        writeControl(crb, value, loadsB, toggleB);
        break;
    }
    traceRegisterWrite(r, value);
}

// ---------------------------------------------------------------------------------------------
// Per-cycle logic behind the inline steady path

uint32_t CIA6526::quietSpan() {
    const uint8_t oneShotNow = static_cast<uint8_t>(((cra >> 3) & 1) | ((crb >> 2) & 2));
    const bool settled = serialFlagDelay == 0 && !icrReadNow && !icrReadPrevious &&
                         irqConditionNow == irqConditionNext && (!irqConditionNext || (icrFlags & kIcrIr)) &&
                         cntTrail == (cntOutput ? 0 : 0xFF) && !sdrWritePending &&
                         icrMaskEffective == icrMask && !pulseA && !pulseB && !reloadedA && !reloadedB &&
                         oneShotHistory == oneShotNow && !underflowAPrevious && !timerBFlagWithheld &&
                         loadsA == 0 && loadsB == 0;
    if (!settled || todCycleAccumulator + 1 >= todPeriod) return 0;
    uint32_t span = todPeriod - todCycleAccumulator - 1;
    // A timer either has nothing in its pipeline and schedules nothing, or counts every cycle; the
    // span stops while its counter is still above 1.
    const bool runningA = (cra & 0x21) == 0x01;
    if (countsA == 0 && !runningA) {
        idleStepA = 0;
    } else if (countsA == 0x07 && runningA && timerA > 1) {
        idleStepA = 1;
        if (timerA - 1u < span) span = timerA - 1u;
    } else {
        return 0;
    }
    const bool runningB = (crb & 0x61) == 0x01;
    if (countsB == 0 && !runningB) {
        idleStepB = 0;
    } else if (countsB == 0x07 && runningB && timerB > 1) {
        idleStepB = 1;
        if (timerB - 1u < span) span = timerB - 1u;
    } else {
        return 0;
    }
    return span;
}

// Count, then underflow (a zero counter with another count already on its way reloads and swallows
// that count), then a force load. Returns true on an underflow.
bool CIA6526::stepTimerA(bool oneShot) {
    loadsA >>= 1;
    if (countsA & 0x01) --timerA;
    bool underflow = false;
    if (timerA == 0 && (countsA & 0x02)) {
        underflow = true;
        timerA = timerALatch;
        reloadedA = true;
        // The count of the next cycle is swallowed; a one-shot timer stops and drops every count.
        countsA &= oneShot ? 0x01 : static_cast<uint8_t>(~0x02);
        icrFlags |= kIcrTimerA;
        toggleA = !toggleA;
        pulseA = true;
        if (oneShot) cra &= static_cast<uint8_t>(~kCrStart);
        // Timer B counting A's underflows sees the count two cycles on (bit 3 before its shift).
        if ((crb & 0x41) == 0x41 && (!(crb & 0x20) || (cntLevel && cntOutput))) countsB |= 0x08;
        traceTimerUnderflow('A', timerA);
    }
    if (loadsA & 0x01) {
        timerA = timerALatch;
        reloadedA = true;
        countsA &= static_cast<uint8_t>(~0x02);
    }
    return underflow;
}

void CIA6526::stepTimerB(bool oneShot) {
    loadsB >>= 1;
    if (countsB & 0x01) --timerB;
    if (timerB == 0 && (countsB & 0x02)) {
        timerB = timerBLatch;
        reloadedB = true;
        countsB &= oneShot ? 0x01 : static_cast<uint8_t>(~0x02);
        // An ICR read one cycle before costs the flag, not the interrupt.
        if (icrReadPrevious) {
            timerBFlagWithheld = true;
        } else {
            icrFlags |= kIcrTimerB;
        }
        toggleB = !toggleB;
        pulseB = true;
        if (oneShot) crb &= static_cast<uint8_t>(~kCrStart);
        traceTimerUnderflow('B', timerB);
    }
    if (loadsB & 0x01) {
        timerB = timerBLatch;
        reloadedB = true;
        countsB &= static_cast<uint8_t>(~0x02);
    }
}

// Serial output, clocked by timer A underflows that do not follow one in the previous cycle: the
// first takes a waiting byte, each further one a half bit; after fifteen the flag follows four
// cycles later, and a byte waiting by then is taken at the sixteenth.
void CIA6526::serialTimerEvent(bool underflowNow) {
    const bool previous = underflowAPrevious;
    underflowAPrevious = underflowNow;
    if (!underflowNow || !(cra & kCraSerialOut)) return;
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

// One tick of the time-of-day input: the divider passes a tenth when it reaches 5 (CRA bit 7 set,
// 50 Hz) or 6. The compare is made on ticks only, so a switch to 50 Hz while it holds 5 goes
// unseen: the step to 6 then wraps it to 0 and the tenth waits for the next 5. A stopped clock holds
// the divider.
void CIA6526::todInputTick() {
    todCycleAccumulator = 0;
    if (todStopped) return;
    const uint8_t next = static_cast<uint8_t>(todDivider + 1);
    if (next != ((cra & 0x80) ? 5 : 6)) {
        todDivider = next >= 6 ? 0 : next;
        return;
    }
    todDivider = 0;
    advanceTod();
    checkAlarm();
}

void CIA6526::advanceTod() {
    if (tod.tenths != 9) {
        tod.tenths = static_cast<uint8_t>((tod.tenths + 1) & 0x0F);
        return;
    }
    tod.tenths = 0;
    if (!advanceSixty(tod.seconds)) return;
    if (!advanceSixty(tod.minutes)) return;
    tod.hours = advanceHours(tod.hours);
}

// The alarm flag comes when clock and alarm become equal (by counting or by a write), once; it is
// armed again as soon as they differ.
void CIA6526::checkAlarm() {
    const bool equal = sameTime(tod, alarm);
    if (equal && !alarmFired) raiseInterrupt(kIcrAlarm);
    alarmFired = equal;
}

// CNT rising edges count a timer in CNT mode (through the same three-cycle pipeline) and shift a bit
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
    if ((cra & 0x21) == 0x21) countsA |= 0x08;
    if ((crb & 0x61) == 0x21) countsB |= 0x08;
    if (!(cra & kCraSerialOut)) {
        shiftRegister = static_cast<uint8_t>((shiftRegister << 1) | 1);  // SP idles high
        if (++shiftCount >= 8) {
            sdr = shiftRegister;
            shiftCount = 0;
            raiseInterrupt(kIcrSerial);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Trace lines

bool CIA6526::ciaTraceOn(uint64_t detailBit) const {
    return traceManager != nullptr && traceManager->isCiaEnabled(chipIndex(), detailBit);
}

void CIA6526::traceLine(const std::string& body) {
    std::string line = "[";
    line += chipName();
    line += body;
    traceManager->traceStamped(line, logTimestamp());
}

void CIA6526::traceTimerUnderflow(char timer, uint16_t value) {
    if (traceManager != nullptr && traceManager->enabled) {
        traceManager->traceCiaTimer(chipIndex(), timer, value, true, logTimestamp());
    }
}

void CIA6526::traceRegisterWrite(unsigned reg, uint8_t value) {
    if (traceManager == nullptr || !traceManager->enabled) return;
    static const char* const kLatchNames[] = {"TA latch low", "TA latch high", "TB latch low", "TB latch high"};
    static const char* const kTodNames[] = {"1/10", "seconds", "minutes", "hours"};
    switch (reg) {
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7:
        if (ciaTraceOn(traceBit(TraceDetail::CiaTimer))) {
            const uint16_t latch = reg < 6 ? timerALatch : timerBLatch;
            traceLine(std::string(":TIMER] ") + kLatchNames[reg - 4] + " write=$" + hexByte(value) +
                      " latch=$" + hexWord(latch));
        }
        break;
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB:
        if (ciaTraceOn(traceBit(TraceDetail::CiaIrq))) {
            const char* target = alarmWriteSelect ? "alarm" : "clock";
            traceLine(std::string(":TOD] ") + target + " " + kTodNames[reg - 8] + " write raw=$" + hexByte(value) +
                      " " + target + "=" + timeText(alarmWriteSelect ? alarm : tod));
        }
        break;
    case 0xD:
        if ((value & 0x80) && ciaTraceOn(traceBit(TraceDetail::CiaIrq))) {
            traceLine(":IRQ] IER write value=$" + hexByte(value) + " newIER=$" + hexByte(icrMask));
        }
        break;
    case 0xE:
        if (ciaTraceOn(traceBit(TraceDetail::CiaTimer))) {
            traceLine(":TIMER] CRA write=$" + hexByte(value) + " latched=$" + hexByte(cra) + " timerA=$" +
                      hexWord(timerA));
        }
        break;
    case 0xF:
        if (ciaTraceOn(traceBit(TraceDetail::CiaTimer))) {
            traceLine(":TIMER] CRB write=$" + hexByte(value) + " latched=$" + hexByte(crb) + " timerB=$" +
                      hexWord(timerB));
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Register report

std::string CIA6526::hexByte(uint8_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

std::string CIA6526::hexWord(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string CIA6526::describe(const std::string& section) const {
    std::string out;
    const bool all = section == "all";
    if (all || section == "port") describePorts(out);
    if (all || section == "timer") describeTimers(out);
    if (all || section == "tod") describeTod(out);
    if (all || section == "icr") describeIcr(out);
    if (all || section == "serial") describeSerial(out);
    if (all || section == "mode") describeMode(out);
    return out;
}

void CIA6526::describePorts(std::string& out) const {
    out += "\nPort Registers\n\n";
    out += "PORT A (latch)             = $" + hexByte(pra) + "\n";
    out += "PORT A DDR                 = $" + hexByte(ddra) + "\n";
    out += "PORT A (effective)         = $" + hexByte(static_cast<uint8_t>(pra | ~ddra)) + "\n";
    out += "PORT B (latch)             = $" + hexByte(prb) + "\n";
    out += "PORT B DDR                 = $" + hexByte(ddrb) + "\n";
    out += "PORT B (effective)         = $" + hexByte(static_cast<uint8_t>(prb | ~ddrb)) + "\n";
}

void CIA6526::describeTimers(std::string& out) const {
    static const char* const kTimerBClock[] = {"PHI2", "CNT", "TimerA", "TimerA+CNT"};
    const CiaTimerView timers[] = {
        {"Timer A", timerALatch, timerASnapshotValid, timerASnapshot, timerA, cra, (cra & 0x20) ? "CNT" : "PHI2",
         false},
        {"Timer B", timerBLatch, timerBSnapshotValid, timerBSnapshot, timerB, crb, kTimerBClock[(crb >> 5) & 3],
         false},
    };
    out += "\nTimer Registers\n\n";
    for (const CiaTimerView& t : timers) out += ciaTimerLines(t);
}

void CIA6526::describeTod(std::string& out) const {
    auto timeHex = [](const TodTime& t) {
        return hexByte(t.hours) + ":" + hexByte(t.minutes) + ":" + hexByte(t.seconds) + "." + hexByte(t.tenths);
    };
    out += "\nTOD Registers\n\n";
    out += "Current TOD                = " + timeHex(tod) + "\n";
    out += "TOD Alarm                  = " + timeHex(alarm) + "\n";
    out += "TOD Latch                  = " + timeHex(todLatch) + "\n";
    out += std::string("TOD Alarm Set Mode         = ") + yesNo(alarmWriteSelect) + "\n";
}

void CIA6526::describeIcr(std::string& out) const {
    static const char* const kFlagNames[] = {" TA", " TB", " TOD", " SR", " FLAG"};
    out += "\nInterrupt Registers\n\n";
    out += "Interrupt Status (IFR)     = $" + hexByte(icrFlags) + "  [";
    for (int bit = 0; bit < 5; ++bit) {
        if (icrFlags & (1u << bit)) out += kFlagNames[bit];
    }
    out += std::string(" ]  Master Pending: ") + yesNo(interruptPending()) + "\n";
    out += "Interrupt Enable (IER)     = $" + hexByte(icrMask) + "\n";
}

void CIA6526::describeSerial(std::string& out) const {
    out += "\nSerial Register\n\n";
    out += "Serial Data Register       = $" + hexByte(sdr) + "\n";
}

void CIA6526::describeMode(std::string& out) const {
    static const char* const kTimerBSource[] = {"PHI2", "CNT", "Timer A", "Timer A + CNT"};
    out += "\nControl / Clock Sources\n\n";
    out += std::string("Timer A Clock Source       = ") + ((cra & 0x20) ? "CNT" : "PHI2") + "\n";
    out += std::string("Timer B Clock Source       = ") + kTimerBSource[(crb >> 5) & 3] + "\n";
    out += std::string("CNT Line Level             = ") + (cntLevel ? "High" : "Low") + "\n";
}

// ---------------------------------------------------------------------------------------------
// State payloads

void CIA6526::saveRegisters(StateWriter& writer) const {
    const uint8_t values[] = {pra,         prb,         ddra,        ddrb,
                              static_cast<uint8_t>(timerALatch & 0xFF), static_cast<uint8_t>(timerALatch >> 8),
                              static_cast<uint8_t>(timerBLatch & 0xFF), static_cast<uint8_t>(timerBLatch >> 8),
                              cra,         crb,         icrFlags,    icrMask,     sdr,
                              tod.tenths,  tod.seconds, tod.minutes, tod.hours,
                              alarm.tenths, alarm.seconds, alarm.minutes, alarm.hours};
    for (uint8_t value : values) writer.writeU8(value);
}

bool CIA6526::readRegisterPayload(StateReader& reader, CIARegisterPayload& out, uint32_t version) {
    CIARegisterPayload p;
    uint8_t latchBytes[4] = {};
    uint8_t* const fields[] = {&p.pra,          &p.prb,           &p.ddra,          &p.ddrb,
                               &latchBytes[0],  &latchBytes[1],   &latchBytes[2],   &latchBytes[3],
                               &p.cra,          &p.crb,           &p.icrFlags,      &p.icrMask,   &p.sdr,
                               &p.tod.tenths,   &p.tod.seconds,   &p.tod.minutes,   &p.tod.hours,
                               &p.alarm.tenths, &p.alarm.seconds, &p.alarm.minutes, &p.alarm.hours};
    for (uint8_t* field : fields) {
        if (!reader.readU8(*field)) return false;
    }
    p.timerALatch = static_cast<uint16_t>(latchBytes[0] | (latchBytes[1] << 8));
    p.timerBLatch = static_cast<uint16_t>(latchBytes[2] | (latchBytes[3] << 8));
    // Only what a register write can leave behind is accepted (the force-load strobe bit is
    // tolerated: loading clears it). The first version kept the time in binary and no CR bit 7.
    if (version < 2) {
        const TodTime binaryLimit{15, 85, 85, 45};
        auto storable = [&binaryLimit](const TodTime& t) {
            return t.tenths <= binaryLimit.tenths && t.seconds <= binaryLimit.seconds &&
                   t.minutes <= binaryLimit.minutes && t.hours <= binaryLimit.hours;
        };
        if ((p.cra & 0x80) != 0 || (p.crb & 0x80) != 0 || !storable(p.tod) || !storable(p.alarm)) return false;
        p.tod = fromBinaryTime(p.tod);
        p.alarm = fromBinaryTime(p.alarm);
    }
    const bool valid = (p.icrFlags & 0x60) == 0 && p.icrMask <= 0x1F && p.tod.isStorable() && p.alarm.isStorable();
    if (!valid) return false;
    out = p;
    return true;
}

void CIA6526::applyRegisterPayload(const CIARegisterPayload& p) {
    wake();
    pra = p.pra;
    prb = p.prb;
    ddra = p.ddra;
    ddrb = p.ddrb;
    timerALatch = p.timerALatch;
    timerBLatch = p.timerBLatch;
    cra = p.cra;
    crb = p.crb;
    icrFlags = p.icrFlags;
    icrMask = p.icrMask;
    sdr = p.sdr;
    tod = p.tod;
    alarm = p.alarm;
}

bool CIA6526::loadRegisters(StateReader& reader) {
    CIARegisterPayload payload;
    if (!readRegisterPayload(reader, payload)) return false;
    applyRegisterPayload(payload);
    return true;
}

void CIA6526::saveRuntime(StateWriter& writer) const {
    writer.writeU8(static_cast<uint8_t>(videoMode));
    writer.writeU16(timerA);
    writer.writeU16(timerASnapshot);
    writer.writeBool(timerASnapshotValid);
    writer.writeU16(timerB);
    writer.writeU16(timerBSnapshot);
    writer.writeBool(timerBSnapshotValid);
    writer.writeU8(todLatch.tenths);
    writer.writeU8(todLatch.seconds);
    writer.writeU8(todLatch.minutes);
    writer.writeU8(todLatch.hours);
    writer.writeBool(todLatched);
    writer.writeU32(todCycleAccumulator);
    writer.writeBool(alarmWriteSelect);
    writer.writeBool(alarmFired);
    writer.writeBool(cntLevel);
    writer.writeBool(previousCntLevel);
    writer.writeU8(shiftRegister);
    writer.writeU8(shiftCount);
}

bool CIA6526::readRuntimePayload(StateReader& reader, CIARuntimePayload& out, uint32_t version) {
    CIARuntimePayload p;
    uint8_t mode = 0;
    const bool ok = reader.readU8(mode) && reader.readU16(p.timerA) && reader.readU16(p.timerASnapshot) &&
                    reader.readBool(p.timerASnapshotValid) && reader.readU16(p.timerB) &&
                    reader.readU16(p.timerBSnapshot) && reader.readBool(p.timerBSnapshotValid) &&
                    reader.readU8(p.todLatch.tenths) && reader.readU8(p.todLatch.seconds) &&
                    reader.readU8(p.todLatch.minutes) && reader.readU8(p.todLatch.hours) &&
                    reader.readBool(p.todLatched) && reader.readU32(p.todCycleAccumulator) &&
                    reader.readBool(p.alarmWriteSelect) && reader.readBool(p.alarmFired) &&
                    reader.readBool(p.cntLevel) && reader.readBool(p.previousCntLevel) &&
                    reader.readU8(p.shiftRegister) && reader.readU8(p.shiftCount);
    if (!ok || mode > 1) return false;
    if (version < 2) {
        // Binary latch, an accumulator counting towards a whole tenth, eight-bit shift count.
        const bool valid = p.todLatch.tenths <= 15 && p.todLatch.seconds <= 85 && p.todLatch.minutes <= 85 &&
                           p.todLatch.hours <= 45 && p.todCycleAccumulator < 102273 && p.shiftCount <= 7;
        if (!valid) return false;
        p.todLatch = fromBinaryTime(p.todLatch);
        p.todCycleAccumulator = 0;
        p.shiftCount = 0;
    }
    // The accumulator stays below the input period it was gathered under (the longer one at most).
    const bool valid = p.todLatch.isStorable() && p.todCycleAccumulator < kTodInputPeriodPal && p.shiftCount <= 16;
    if (!valid) return false;
    p.videoMode = static_cast<VideoMode>(mode);
    out = p;
    return true;
}

void CIA6526::applyRuntimePayload(const CIARuntimePayload& p) {
    wake();
    videoMode = p.videoMode;
    timerA = p.timerA;
    timerASnapshot = p.timerASnapshot;
    timerASnapshotValid = p.timerASnapshotValid;
    timerB = p.timerB;
    timerBSnapshot = p.timerBSnapshot;
    timerBSnapshotValid = p.timerBSnapshotValid;
    todLatch = p.todLatch;
    todLatched = p.todLatched;
    todCycleAccumulator = p.todCycleAccumulator;
    alarmWriteSelect = p.alarmWriteSelect;
    alarmFired = p.alarmFired;
    cntLevel = p.cntLevel;
    previousCntLevel = p.previousCntLevel;
    shiftRegister = p.shiftRegister;
    shiftCount = p.shiftCount;
}

bool CIA6526::loadRuntime(StateReader& reader) {
    CIARuntimePayload payload;
    if (!readRuntimePayload(reader, payload)) return false;
    applyRuntimePayload(payload);
    return true;
}

void CIA6526::savePipeline(StateWriter& writer) const {
    const uint8_t bytes[] = {countsA, countsB, loadsA, loadsB, oneShotHistory, icrMaskEffective, serialFlagDelay,
                             todDivider};
    for (uint8_t value : bytes) writer.writeU8(value);
    const bool flags[] = {irqConditionNow, irqConditionNext, icrReadNow, icrReadPrevious, timerBFlagWithheld,
                          toggleA,         toggleB,          pulseA,     pulseB,          underflowAPrevious,
                          sdrFull,         shiftActive,      cntOutput,  todStopped};
    for (bool value : flags) writer.writeBool(value);
    writer.writeU8(cntTrail);
    writer.writeBool(serialRestartFlag);
    writer.writeBool(sdrWritePending);
}

bool CIA6526::readPipelinePayload(StateReader& reader, CIAPipelinePayload& out, uint32_t version) {
    CIAPipelinePayload p;
    uint8_t* const bytes[] = {&p.countsA, &p.countsB, &p.loadsA, &p.loadsB, &p.oneShotHistory, &p.icrMaskEffective,
                              &p.serialFlagDelay, &p.todDivider};
    for (uint8_t* field : bytes) {
        if (!reader.readU8(*field)) return false;
    }
    bool* const flags[] = {&p.irqConditionNow, &p.irqConditionNext, &p.icrReadNow, &p.icrReadPrevious,
                           &p.timerBFlagWithheld, &p.toggleA, &p.toggleB, &p.pulseA, &p.pulseB,
                           &p.underflowAPrevious, &p.sdrFull, &p.shiftActive, &p.cntOutput, &p.todStopped};
    for (bool* field : flags) {
        if (!reader.readBool(*field)) return false;
    }
    if (version < 3) {
        p.cntTrail = p.cntOutput ? 0 : 0xFF;
    } else if (!reader.readU8(p.cntTrail) || !reader.readBool(p.serialRestartFlag) ||
               !reader.readBool(p.sdrWritePending)) {
        return false;
    }
    // Counts reach three cycles ahead, loads two; the rest are as small as the chip keeps them.
    const bool valid = p.countsA <= 0x0F && p.countsB <= 0x0F && p.loadsA <= 0x07 && p.loadsB <= 0x07 &&
                       p.oneShotHistory <= 3 && p.icrMaskEffective <= 0x1F && p.serialFlagDelay <= 4 &&
                       p.todDivider <= 6;
    if (!valid) return false;
    out = p;
    return true;
}

void CIA6526::applyPipelinePayload(const CIAPipelinePayload& p) {
    wake();
    countsA = p.countsA;
    countsB = p.countsB;
    loadsA = p.loadsA;
    loadsB = p.loadsB;
    oneShotHistory = p.oneShotHistory;
    icrMaskEffective = p.icrMaskEffective;
    irqConditionNow = p.irqConditionNow;
    irqConditionNext = p.irqConditionNext;
    icrReadNow = p.icrReadNow;
    icrReadPrevious = p.icrReadPrevious;
    timerBFlagWithheld = p.timerBFlagWithheld;
    toggleA = p.toggleA;
    toggleB = p.toggleB;
    pulseA = p.pulseA;
    pulseB = p.pulseB;
    underflowAPrevious = p.underflowAPrevious;
    sdrFull = p.sdrFull;
    shiftActive = p.shiftActive;
    serialFlagDelay = p.serialFlagDelay;
    cntOutput = p.cntOutput;
    todStopped = p.todStopped;
    todDivider = p.todDivider;
    cntTrail = p.cntTrail;
    serialRestartFlag = p.serialRestartFlag;
    sdrWritePending = p.sdrWritePending;
}
