/*
 * Takes register accesses, CNT edges and interrupt requests from outside, brings the chip up to
 * the loop's cycle, and passes them to the unit concerned. What may alter the coming cycles calls
 * wake(), which settles and also ends the quiet span; a read of a register other than D only
 * settles. Underflows travel the other way: the cycle step reports them here, and they become
 * interrupt flags and, from timer A, possibly a count for timer B. The interrupt line is driven
 * through one method that records the level, so that callers can skip unchanged ones.
 */
#include "board/CIA6526.h"

#include "board/CIARegisterReport.h"
#include "board/CIATraceLines.h"
#include "diagnostics/TraceManager.h"

// The chip's lifecycle, the wiring of its units (interrupts, CNT, register decoder) and the
// catch-up to the loop's clock. The units keep their own logic: CIATimer, CIAInterruptControl,
// CIATimeOfDay, CIASerialPort, CIAQuietClock.

CIA6526::CIA6526() {
    // While the base class is being built this call reaches CIA6526::reset, not a subclass's
    // override.
    reset();
    videoMode = VideoMode::NTSC;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void CIA6526::reset() {
    // Cycles still owed run with the old register values before anything is cleared.
    settle();
    // A reset clears the registers but the timer latches (see CIATimer::reset): a port turned to
    // output drives 0.
    pra = 0;
    prb = 0;
    ddra = 0;
    ddrb = 0;
    timerA.reset();
    timerB.reset();
    interrupts.reset();
    timeOfDay.reset();
    serial.reset();
    logEnabled = false;
    oneShotHistory = 0;
    wake();
}

std::string CIA6526::describe(const std::string& section) const { return CIARegisterReport(*this).describe(section); }

// Brings state derived from the loaded registers back in line. The alarm select is taken again
// from CRB bit 7, whatever the runtime payload held, and the output is driven without comparing
// levels, since the remembered level may not match the loaded latch.
void CIA6526::afterStateLoad() {
    wake();
    timerA.control &= static_cast<uint8_t>(~CIATimer::kForceLoad);
    timerB.control &= static_cast<uint8_t>(~CIATimer::kForceLoad);
    timeOfDay.alarmWriteSelect = (timerB.control & 0x80) != 0;
    timeOfDay.setVideoMode(videoMode);
    driveInterruptOutput(interruptPending());
}

void CIA6526::setVideoMode(VideoMode mode) {
    wake();
    videoMode = mode;
    timeOfDay.setVideoMode(mode);
}

void CIA6526::portAWritten(uint8_t /*outputs*/) {}
void CIA6526::portBWritten(uint8_t /*outputs*/) {}

// A rising CNT edge counts the timers that count it, and shifts a bit in while the serial port is
// an input.
void CIA6526::setCNT(bool level) {
    wake();
    const bool rising = serial.setCnt(level);
    CIATraceLines(*this).cnt(level, rising);
    if (!rising) return;
    if ((timerA.control & 0x21) == 0x21) timerA.scheduleCount();
    // Bits 5 and 6 choose timer B's source, and CNT alone is 01. With CRB at $61, timer B counts
    // A's underflows gated by CNT, so the edge itself must not count: $61 & $61 is not $21.
    if ((timerB.control & 0x61) == 0x21) timerB.scheduleCount();
    if (!(timerA.control & kCraSerialOut) && serial.shiftIn()) raiseInterrupt(kIcrSerial);
}

// ---------------------------------------------------------------------------------------------
// Interrupts

void CIA6526::driveInterruptOutput(bool asserted) {
    interrupts.outputLevel = asserted;
    setInterruptOutput(asserted);
}

void CIA6526::setInterruptLatch() {
    interrupts.setLatch();
    CIATraceLines(*this).irqState();
    if (!interrupts.outputLevel) driveInterruptOutput(true);
}

void CIA6526::raiseInterrupt(uint8_t bits) {
    wake();
    interrupts.raise(bits);
    CIATraceLines(*this).irqState();
}

void CIA6526::clearInterrupt(uint8_t bits) {
    wake();
    interrupts.clear(bits);
    CIATraceLines(*this).irqState();
}

void CIA6526::setInterruptMask(uint8_t mask) {
    wake();
    interrupts.setMask(mask);
}

// ---------------------------------------------------------------------------------------------
// Register interface

uint8_t CIA6526::readRegister(uint16_t reg) {
    settle();
    switch (reg & 0x0F) {
    case 0x0: return readPortA();
    case 0x1: return readPortB();
    case 0x2: return ddra;
    case 0x3: return ddrb;
    case 0x4: return timerA.readLow();
    case 0x5: return timerA.readHigh();
    case 0x6: return timerB.readLow();
    case 0x7: return timerB.readHigh();
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB: return timeOfDay.readRegister(reg & 0x0F);
    case 0xC: return serial.sdr;
    case 0xD: {
        // The read clears flags and latch and releases the output.
        wake();
        const uint8_t value = interrupts.read();
        CIATraceLines(*this).irqState();
        if (interrupts.outputLevel) driveInterruptOutput(false);
        return value;
    }
    case 0xE: return timerA.control;
    default: return timerB.control;
    }
}

void CIA6526::writeRegister(uint16_t reg, uint8_t value) {
    wake();
    const unsigned r = reg & 0x0F;
    switch (r) {
    case 0x0:
        pra = value;
        // Input bits are reported as 1: pra $05 with ddra $0F gives $05 | $F0 = $F5. A direction
        // write can therefore change the outputs too and reports them again.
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
    case 0x4: timerA.writeLatchLow(value); break;
    case 0x5: timerA.writeLatchHigh(value); break;
    case 0x6: timerB.writeLatchLow(value); break;
    case 0x7: timerB.writeLatchHigh(value); break;
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB:
        // A time or alarm write can itself bring on the alarm, without waiting for an input tick.
        if (timeOfDay.writeRegister(r, value)) raiseInterrupt(kIcrAlarm);
        break;
    case 0xC:
        serial.writeData(value, (timerA.control & kCraSerialOut) != 0);
        break;
    case 0xD: interrupts.writeMask(value); break;
    case 0xE:
        // The XOR finds a change of bit 6, so this must run before writeControl replaces the old
        // value. Going from $01 to $41 leaves $40 and switches the port to output; rewriting $41
        // switches nothing.
        if (((timerA.control ^ value) & kCraSerialOut) && serial.switchMode((value & kCraSerialOut) != 0)) {
            raiseInterrupt(kIcrSerial);
        }
        timerA.writeControl(value);
        break;
    default:
        timeOfDay.alarmWriteSelect = (value & 0x80) != 0;
        timerB.writeControl(value);
        break;
    }
    // Traced last, so the line can show what the units hold after the write.
    CIATraceLines(*this).registerWrite(r, value);
}

// ---------------------------------------------------------------------------------------------
// Timer underflows and the catch-up

void CIA6526::catchUpTo(uint64_t now) {
    const uint32_t rest = quietClock.takeQuietCycles(now, timerA, timerB, timeOfDay);
    if (rest != 0) tick(rest);
}

// Runs inside the chip's own cycle, so the flag is set directly, without raiseInterrupt's wake and
// trace.
void CIA6526::timerAUnderflowed() {
    interrupts.flags |= kIcrTimerA;
    // Timer B counting A's underflows sees the count two cycles on.
    const uint8_t crb = timerB.control;
    // Timer B must be started (bit 0) and fed by timer A (bit 6). CRB $41 counts each underflow,
    // $61 only those that come while CNT is high, and $21 none.
    if ((crb & 0x41) == 0x41 && (!(crb & 0x20) || serial.cntHigh())) timerB.scheduleCount();
    CIATraceLines(*this).timerUnderflow('A', timerA.counter);
}

void CIA6526::timerBUnderflowed() {
    interrupts.timerBUnderflow();
    CIATraceLines(*this).timerUnderflow('B', timerB.counter);
}
