/*
 * Moves the chip's state to and from a saved stream in three payloads: the registers, the running
 * values such as counters and the time latch, and the events still in flight between cycles.
 * Reading and applying are separate steps. A read method fills a local payload, converts older
 * versions, checks the ranges and hands the result out only if everything passed; an apply method
 * then wakes the chip and copies the fields in, so a rejected payload leaves the chip as it was.
 * Values are told apart by position alone, so each writer and its reader must keep the same order.
 */
#include "board/CIA6526.h"

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

// The common state payloads inside the CIA1 and CIA2 chunks.
// Part of the one CIA6526 class split by concern (see CIA6526.cpp).

namespace {

// Packs two decimal digits into one byte: 59 becomes $59. Hundreds are dropped by the % 10.
uint8_t toBcd(unsigned value) { return static_cast<uint8_t>(((value / 10 % 10) << 4) | (value % 10)); }

// A time saved by the first chunk version (binary, 24-hour) in register form.
TodTime fromBinaryTime(const TodTime& t) {
    TodTime out;
    out.tenths = t.tenths & 0x0F;
    // The mask keeps the seven bits used for seconds. 85, the highest value the reader lets
    // through, becomes $85 and then $05, so an odd old value wraps instead of setting bit 7.
    out.seconds = toBcd(t.seconds) & 0x7F;
    out.minutes = toBcd(t.minutes) & 0x7F;
    // Hours beyond a day wrap first, then split into a twelve-hour value and PM. 0 becomes $12
    // (midnight), 12 becomes $92 (noon), 13 becomes $81, and 45 wraps to 21, which is $89.
    const unsigned hours = t.hours % 24u;
    const unsigned twelve = hours % 12u == 0 ? 12u : hours % 12u;
    out.hours = static_cast<uint8_t>(toBcd(twelve) | (hours >= 12 ? 0x80 : 0));
    return out;
}

}  // namespace

void CIA6526::saveRegisters(StateWriter& writer) const {
    // The order of these bytes is the format. Each 16-bit latch goes low byte first, so $4025 is
    // written as $25, $40.
    const uint8_t values[] = {pra,         prb,         ddra,        ddrb,
                              static_cast<uint8_t>(timerA.latch & 0xFF), static_cast<uint8_t>(timerA.latch >> 8),
                              static_cast<uint8_t>(timerB.latch & 0xFF), static_cast<uint8_t>(timerB.latch >> 8),
                              timerA.control, timerB.control,         interrupts.flags, interrupts.mask,     serial.sdr,
                              timeOfDay.time.tenths,  timeOfDay.time.seconds, timeOfDay.time.minutes, timeOfDay.time.hours,
                              timeOfDay.alarm.tenths, timeOfDay.alarm.seconds, timeOfDay.alarm.minutes, timeOfDay.alarm.hours};
    for (uint8_t value : values) writer.writeU8(value);
}

bool CIA6526::readRegisterPayload(StateReader& reader, CIARegisterPayload& out, uint32_t version) {
    CIARegisterPayload p;
    uint8_t latchBytes[4] = {};
    // Lists the destinations in the writer's order, with the latch bytes collected apart because
    // they must be joined afterwards.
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
        // Checked before the conversion, because its masks and modulo would fold an impossible
        // time into a plausible one: 47 hours would come out as 11 PM.
        const TodTime binaryLimit{15, 85, 85, 45};
        auto storable = [&binaryLimit](const TodTime& t) {
            return t.tenths <= binaryLimit.tenths && t.seconds <= binaryLimit.seconds &&
                   t.minutes <= binaryLimit.minutes && t.hours <= binaryLimit.hours;
        };
        if ((p.cra & 0x80) != 0 || (p.crb & 0x80) != 0 || !storable(p.tod) || !storable(p.alarm)) return false;
        p.tod = fromBinaryTime(p.tod);
        p.alarm = fromBinaryTime(p.alarm);
    }
    // Flag bits 5 and 6 must be clear, while bit 7, the latch, may be set: $81 passes and $A1 does
    // not. The mask has five enable bits, hence $1F at most. Times converted from the first
    // version go through this test as well.
    const bool valid = (p.icrFlags & 0x60) == 0 && p.icrMask <= 0x1F && p.tod.isStorable() && p.alarm.isStorable();
    if (!valid) return false;
    out = p;
    return true;
}

// Stores the fields directly instead of going through writeRegister, so no port callback runs, no
// load is forced and no interrupt is raised by the copying. afterStateLoad has to follow, to clear
// the force-load bits and drive the interrupt output. The wake comes first so that owed cycles are
// counted on the old state and the old quiet span is dropped.
void CIA6526::applyRegisterPayload(const CIARegisterPayload& p) {
    wake();
    pra = p.pra;
    prb = p.prb;
    ddra = p.ddra;
    ddrb = p.ddrb;
    timerA.latch = p.timerALatch;
    timerB.latch = p.timerBLatch;
    timerA.control = p.cra;
    timerB.control = p.crb;
    interrupts.flags = p.icrFlags;
    interrupts.mask = p.icrMask;
    serial.sdr = p.sdr;
    timeOfDay.time = p.tod;
    timeOfDay.alarm = p.alarm;
}

bool CIA6526::loadRegisters(StateReader& reader) {
    CIARegisterPayload payload;
    if (!readRegisterPayload(reader, payload)) return false;
    applyRegisterPayload(payload);
    return true;
}

void CIA6526::saveRuntime(StateWriter& writer) const {
    // Counters and the time-of-day accumulator move with each cycle, so the cycles not yet caught
    // up must be run before they are written.
    settleForReading();
    writer.writeU8(static_cast<uint8_t>(videoMode));
    // Writes all three values of timer A, then all three of timer B, as the reader expects them.
    for (const CIATimer* timer : {&timerA, &timerB}) {
        writer.writeU16(timer->counter);
        writer.writeU16(timer->snapshot);
        writer.writeBool(timer->snapshotValid);
    }
    writer.writeU8(timeOfDay.latch.tenths);
    writer.writeU8(timeOfDay.latch.seconds);
    writer.writeU8(timeOfDay.latch.minutes);
    writer.writeU8(timeOfDay.latch.hours);
    writer.writeBool(timeOfDay.latched);
    writer.writeU32(timeOfDay.cycleAccumulator);
    writer.writeBool(timeOfDay.alarmWriteSelect);
    writer.writeBool(timeOfDay.alarmFired);
    writer.writeBool(serial.cntLevel);
    writer.writeBool(serial.previousCntLevel);
    writer.writeU8(serial.shiftRegister);
    writer.writeU8(serial.shiftCount);
}

bool CIA6526::readRuntimePayload(StateReader& reader, CIARuntimePayload& out, uint32_t version) {
    CIARuntimePayload p;
    uint8_t mode = 0;
    // The chain reads in stream order and stops at the first failure, so moving a term changes
    // which field receives which bytes.
    const bool ok = reader.readU8(mode) && reader.readU16(p.timerA) && reader.readU16(p.timerASnapshot) &&
                    reader.readBool(p.timerASnapshotValid) && reader.readU16(p.timerB) &&
                    reader.readU16(p.timerBSnapshot) && reader.readBool(p.timerBSnapshotValid) &&
                    reader.readU8(p.todLatch.tenths) && reader.readU8(p.todLatch.seconds) &&
                    reader.readU8(p.todLatch.minutes) && reader.readU8(p.todLatch.hours) &&
                    reader.readBool(p.todLatched) && reader.readU32(p.todCycleAccumulator) &&
                    reader.readBool(p.alarmWriteSelect) && reader.readBool(p.alarmFired) &&
                    reader.readBool(p.cntLevel) && reader.readBool(p.previousCntLevel) &&
                    reader.readU8(p.shiftRegister) && reader.readU8(p.shiftCount);
    // The mode byte is checked before it is cast, so only the values 0 and 1 ever become a
    // VideoMode.
    if (!ok || mode > 1) return false;
    if (version < 2) {
        // Binary latch, an accumulator counting towards a whole tenth, eight-bit shift count.
        const bool valid = p.todLatch.tenths <= 15 && p.todLatch.seconds <= 85 && p.todLatch.minutes <= 85 &&
                           p.todLatch.hours <= 45 && p.todCycleAccumulator < 102273 && p.shiftCount <= 7;
        if (!valid) return false;
        // Converted before the common check below, which expects register form.
        p.todLatch = fromBinaryTime(p.todLatch);
        // The old count ran towards a whole tenth and the present one towards a single input tick,
        // so it cannot be carried over. Starting at zero costs less than a tenth of a second of
        // clock time.
        p.todCycleAccumulator = 0;
        // The old count of bits has no direct equivalent either, so a byte that was partly shifted
        // starts again.
        p.shiftCount = 0;
    }
    // The accumulator stays below the input period it was gathered under (the longer one at most).
    const bool valid = p.todLatch.isStorable() && p.todCycleAccumulator < kTodInputPeriodPal && p.shiftCount <= 16;
    if (!valid) return false;
    p.videoMode = static_cast<VideoMode>(mode);
    out = p;
    return true;
}

// Sets the chip's own videoMode only; the time of day learns of it in afterStateLoad, which also
// derives the alarm select again from CRB bit 7.
void CIA6526::applyRuntimePayload(const CIARuntimePayload& p) {
    wake();
    videoMode = p.videoMode;
    timerA.counter = p.timerA;
    timerA.snapshot = p.timerASnapshot;
    timerA.snapshotValid = p.timerASnapshotValid;
    timerB.counter = p.timerB;
    timerB.snapshot = p.timerBSnapshot;
    timerB.snapshotValid = p.timerBSnapshotValid;
    timeOfDay.latch = p.todLatch;
    timeOfDay.latched = p.todLatched;
    timeOfDay.cycleAccumulator = p.todCycleAccumulator;
    timeOfDay.alarmWriteSelect = p.alarmWriteSelect;
    timeOfDay.alarmFired = p.alarmFired;
    serial.cntLevel = p.cntLevel;
    serial.previousCntLevel = p.previousCntLevel;
    serial.shiftRegister = p.shiftRegister;
    serial.shiftCount = p.shiftCount;
}

bool CIA6526::loadRuntime(StateReader& reader) {
    CIARuntimePayload payload;
    if (!readRuntimePayload(reader, payload)) return false;
    applyRuntimePayload(payload);
    return true;
}

// Saves what the registers cannot show: counts and loads already scheduled, the interrupt
// condition on its way to the output, and a serial byte in mid-shift. Without them a restored chip
// would drift from the saved one within a few cycles.
void CIA6526::savePipeline(StateWriter& writer) const {
    const uint8_t bytes[] = {timerA.counts, timerB.counts, timerA.loads, timerB.loads, oneShotHistory, interrupts.maskEffective, serial.flagDelay,
                             timeOfDay.divider};
    for (uint8_t value : bytes) writer.writeU8(value);
    const bool flags[] = {interrupts.conditionNow, interrupts.conditionNext, interrupts.readNow, interrupts.readPrevious, interrupts.timerBFlagWithheld,
                          timerA.toggle,   timerB.toggle,    timerA.pulse, timerB.pulse,    serial.underflowPrevious,
                          serial.sdrFull, serial.shiftActive, serial.cntOutput, timeOfDay.stopped};
    for (bool value : flags) writer.writeBool(value);
    // These three are read back only from version 3 on, and the write trail after them only from
    // version 4. Standing at the end, they leave the layout before them readable for older
    // versions; a new field belongs after them, with its own version test.
    writer.writeU8(serial.cntTrail);
    writer.writeBool(serial.restartFlag);
    writer.writeBool(serial.sdrWritePending);
    writer.writeU8(interrupts.writeTrail);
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
        // Without a stored trail, CNT is taken to have held its saved level all along. A set bit
        // means low, so a low output gives $FF and a high one 0.
        p.cntTrail = p.cntOutput ? 0 : 0xFF;
    } else if (!reader.readU8(p.cntTrail) || !reader.readBool(p.serialRestartFlag) ||
               !reader.readBool(p.sdrWritePending)) {
        return false;
    }
    // For earlier versions the test stops at the version number, nothing is read, and the trail
    // keeps the payload's initial value.
    if (version >= 4 && !reader.readU8(p.icrWriteTrail)) return false;
    // Counts reach three cycles ahead, loads two; the rest are as small as the chip keeps them.
    const bool valid = p.countsA <= 0x0F && p.countsB <= 0x0F && p.loadsA <= 0x07 && p.loadsB <= 0x07 &&
                       p.oneShotHistory <= 3 && p.icrMaskEffective <= 0x1F && p.serialFlagDelay <= 4 &&
                       p.todDivider <= 6 && p.icrWriteTrail <= 3;
    // Values out of range are refused, not masked. The one-shot history, for example, has one bit
    // for each timer and so cannot exceed 3.
    if (!valid) return false;
    out = p;
    return true;
}

// Puts the scheduled events back, so that a count or load due in the next cycles still happens on
// time. As in the other apply methods, the chip wakes first, because its quiet span was measured
// from the state being replaced.
void CIA6526::applyPipelinePayload(const CIAPipelinePayload& p) {
    wake();
    timerA.counts = p.countsA;
    timerB.counts = p.countsB;
    timerA.loads = p.loadsA;
    timerB.loads = p.loadsB;
    oneShotHistory = p.oneShotHistory;
    // Kept apart from interrupts.mask because a mask change takes effect a cycle later; a save
    // between the two has to hold both.
    interrupts.maskEffective = p.icrMaskEffective;
    // The output follows a flag one cycle later, so the condition of this cycle and that of the
    // next are both restored. Losing either could shift or drop an interrupt.
    interrupts.conditionNow = p.irqConditionNow;
    interrupts.conditionNext = p.irqConditionNext;
    interrupts.readNow = p.icrReadNow;
    interrupts.readPrevious = p.icrReadPrevious;
    interrupts.timerBFlagWithheld = p.timerBFlagWithheld;
    timerA.toggle = p.toggleA;
    timerB.toggle = p.toggleB;
    timerA.pulse = p.pulseA;
    timerB.pulse = p.pulseB;
    serial.underflowPrevious = p.underflowAPrevious;
    serial.sdrFull = p.sdrFull;
    serial.shiftActive = p.shiftActive;
    serial.flagDelay = p.serialFlagDelay;
    serial.cntOutput = p.cntOutput;
    timeOfDay.stopped = p.todStopped;
    timeOfDay.divider = p.todDivider;
    // The recent CNT levels help decide, when output mode is left, whether the serial flag is owed
    // on return. The restart flag carries that debt once the mode has been left.
    serial.cntTrail = p.cntTrail;
    serial.restartFlag = p.serialRestartFlag;
    serial.sdrWritePending = p.sdrWritePending;
    interrupts.writeTrail = p.icrWriteTrail;
}
