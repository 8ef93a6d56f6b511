/*
 * Converts a CIA chip's state to a stream and back in three sections: register values, run-time
 * counters and the cycle pipeline. For each section a write method takes the fields straight from
 * the chip, a read method fills and checks a local payload before handing it out, and an apply
 * overload copies that payload into the chip. No field names go to the writer, so position alone
 * identifies a value and each write list must stay in step with its read list. The readers bring
 * older versions to the current form, so apply needs no version.
 */
#include "board/CIAStateFormat.h"

#include "board/CIA6526.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

namespace {

uint8_t toBcd(unsigned value) { return static_cast<uint8_t>(((value / 10 % 10) << 4) | (value % 10)); }

// A time saved by the first chunk version (binary, 24-hour) in register form.
TodTime fromBinaryTime(const TodTime& t) {
    TodTime out;
    out.tenths = t.tenths & 0x0F;
    // The mask keeps the result within what isStorable accepts: 59 becomes $59, while 83 becomes
    // $83 and loses its top bit, leaving $03.
    out.seconds = toBcd(t.seconds) & 0x7F;
    out.minutes = toBcd(t.minutes) & 0x7F;
    const unsigned hours = t.hours % 24u;
    // Midnight and noon both show as 12, and PM comes from the 24-hour value: 0 gives $12, 12
    // gives $92, and 45 wraps to 21, which gives $89.
    const unsigned twelve = hours % 12u == 0 ? 12u : hours % 12u;
    out.hours = static_cast<uint8_t>(toBcd(twelve) | (hours >= 12 ? 0x80 : 0));
    return out;
}

// A time as a refusal shows it: hours, minutes, seconds and tenths, a byte each from the top.
int64_t timeWord(const TodTime& t) { return int64_t(t.hours) << 24 | t.minutes << 16 | t.seconds << 8 | t.tenths; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registers

void CIAStateFormat::writeRegisters(StateWriter& writer, const CIA6526& chip) {
    const CIATimer& a = chip.timerA;
    const CIATimer& b = chip.timerB;
    const TodTime& tod = chip.timeOfDay.time;
    const TodTime& alarm = chip.timeOfDay.alarm;
    // Latches are split low byte first, so $1234 is stored as $34, $12. The array order is the
    // saved order and must match the fields array in readRegisters.
    const uint8_t values[] = {chip.pra,    chip.prb,    chip.ddra,   chip.ddrb,
                              static_cast<uint8_t>(a.latch & 0xFF), static_cast<uint8_t>(a.latch >> 8),
                              static_cast<uint8_t>(b.latch & 0xFF), static_cast<uint8_t>(b.latch >> 8),
                              a.control,   b.control,   chip.interrupts.flags, chip.interrupts.mask, chip.serial.sdr,
                              tod.tenths,  tod.seconds, tod.minutes, tod.hours,
                              alarm.tenths, alarm.seconds, alarm.minutes, alarm.hours};
    for (uint8_t value : values) writer.writeU8(value);
}

// The version is not checked here; isKnownVersion is the test for that. A false return leaves out
// as it was, because it is assigned only after the last check.
bool CIAStateFormat::readRegisters(StateReader& reader, CIARegisterPayload& out, uint32_t version) {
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
        if ((p.cra & 0x80) != 0) return reader.refuse("cra", p.cra);
        if ((p.crb & 0x80) != 0) return reader.refuse("crb", p.crb);
        if (!storable(p.tod)) return reader.refuse("tod", timeWord(p.tod));
        if (!storable(p.alarm)) return reader.refuse("alarm", timeWord(p.alarm));
        // The conversion has to sit between the two range checks: binary 45 hours is $2D, which
        // isStorable would refuse, while noon in register form, $92, would exceed the binary
        // limit.
        p.tod = fromBinaryTime(p.tod);
        p.alarm = fromBinaryTime(p.alarm);
    }
    // Bits 5 and 6 must be clear, while bit 7 and the five low bits may be set: $81 loads, $A1 is
    // refused.
    if ((p.icrFlags & 0x60) != 0) return reader.refuse("icrFlags", p.icrFlags);
    if (p.icrMask > 0x1F) return reader.refuse("icrMask", p.icrMask);
    if (!p.tod.isStorable()) return reader.refuse("tod", timeWord(p.tod));
    if (!p.alarm.isStorable()) return reader.refuse("alarm", timeWord(p.alarm));
    out = p;
    return true;
}

// Fields are assigned directly because the register-write methods have side effects that would
// disturb the restored state: writeLatchHigh queues a load on a stopped timer, and writeControl
// sets toggle on a START edge.
void CIAStateFormat::apply(CIA6526& chip, const CIARegisterPayload& p) {
    chip.wake();
    chip.pra = p.pra;
    chip.prb = p.prb;
    chip.ddra = p.ddra;
    chip.ddrb = p.ddrb;
    chip.timerA.latch = p.timerALatch;
    chip.timerB.latch = p.timerBLatch;
    chip.timerA.control = p.cra;
    chip.timerB.control = p.crb;
    chip.interrupts.flags = p.icrFlags;
    chip.interrupts.mask = p.icrMask;
    chip.serial.sdr = p.sdr;
    // An hours write through CIATimeOfDay::writeRegister would stop the clock and flip PM for a
    // 12, turning a saved $92 into $12.
    chip.timeOfDay.time = p.tod;
    chip.timeOfDay.alarm = p.alarm;
}

// ---------------------------------------------------------------------------------------------
// Run-time state

void CIAStateFormat::writeRuntime(StateWriter& writer, const CIA6526& chip) {
    // Comes before the first field is read, so the counters and the accumulator below are those
    // this call leaves behind.
    chip.settleForReading();
    const CIATimeOfDay& tod = chip.timeOfDay;
    const CIASerialPort& serial = chip.serial;
    writer.writeU8(static_cast<uint8_t>(chip.videoMode));
    for (const CIATimer* timer : {&chip.timerA, &chip.timerB}) {
        writer.writeU16(timer->counter);
        writer.writeU16(timer->snapshot);
        writer.writeBool(timer->snapshotValid);
    }
    writer.writeU8(tod.latch.tenths);
    writer.writeU8(tod.latch.seconds);
    writer.writeU8(tod.latch.minutes);
    writer.writeU8(tod.latch.hours);
    writer.writeBool(tod.latched);
    writer.writeU32(tod.cycleAccumulator);
    writer.writeBool(tod.alarmWriteSelect);
    writer.writeBool(tod.alarmFired);
    writer.writeBool(serial.cntLevel);
    writer.writeBool(serial.previousCntLevel);
    writer.writeU8(serial.shiftRegister);
    writer.writeU8(serial.shiftCount);
}

bool CIAStateFormat::readRuntime(StateReader& reader, CIARuntimePayload& out, uint32_t version) {
    CIARuntimePayload p;
    uint8_t mode = 0;
    // The chain reads in stream order and stops at the first failure, so the order of the operands
    // is part of the format. The video mode goes into a plain byte to be checked before it becomes
    // an enum value.
    const bool ok = reader.readU8(mode) && reader.readU16(p.timerA) && reader.readU16(p.timerASnapshot) &&
                    reader.readBool(p.timerASnapshotValid) && reader.readU16(p.timerB) &&
                    reader.readU16(p.timerBSnapshot) && reader.readBool(p.timerBSnapshotValid) &&
                    reader.readU8(p.todLatch.tenths) && reader.readU8(p.todLatch.seconds) &&
                    reader.readU8(p.todLatch.minutes) && reader.readU8(p.todLatch.hours) &&
                    reader.readBool(p.todLatched) && reader.readU32(p.todCycleAccumulator) &&
                    reader.readBool(p.alarmWriteSelect) && reader.readBool(p.alarmFired) &&
                    reader.readBool(p.cntLevel) && reader.readBool(p.previousCntLevel) &&
                    reader.readU8(p.shiftRegister) && reader.readU8(p.shiftCount);
    if (!ok) return false;
    if (mode > 1) return reader.refuse("videoMode", mode);
    if (version < 2) {
        // Binary latch, an accumulator counting towards a whole tenth, eight-bit shift count.
        const bool latch = p.todLatch.tenths <= 15 && p.todLatch.seconds <= 85 && p.todLatch.minutes <= 85 &&
                           p.todLatch.hours <= 45;
        if (!latch) return reader.refuse("todLatch", timeWord(p.todLatch));
        // Checked, then dropped below: the old value measured progress to a whole tenth, not to
        // the next input tick, so the input period starts again from 0.
        if (p.todCycleAccumulator >= 102273) return reader.refuse("todCycleAccumulator", p.todCycleAccumulator);
        if (p.shiftCount > 7) return reader.refuse("shiftCount", p.shiftCount);
        p.todLatch = fromBinaryTime(p.todLatch);
        p.todCycleAccumulator = 0;
        p.shiftCount = 0;
    }
    // The accumulator stays below the input period it was gathered under (the longer one at most).
    if (!p.todLatch.isStorable()) return reader.refuse("todLatch", timeWord(p.todLatch));
    // The saved mode is not consulted, so 18000 passes even with NTSC, whose period is 17045.
    // CIATimeOfDay::cycle compares with >=, so under that period such a value ticks on the next
    // cycle.
    if (p.todCycleAccumulator >= CIATimeOfDay::kInputPeriodPal)
        return reader.refuse("todCycleAccumulator", p.todCycleAccumulator);
    if (p.shiftCount > 16) return reader.refuse("shiftCount", p.shiftCount);
    p.videoMode = static_cast<VideoMode>(mode);
    out = p;
    return true;
}

void CIAStateFormat::apply(CIA6526& chip, const CIARuntimePayload& p) {
    chip.wake();
    chip.videoMode = p.videoMode;
    chip.timerA.counter = p.timerA;
    chip.timerA.snapshot = p.timerASnapshot;
    chip.timerA.snapshotValid = p.timerASnapshotValid;
    chip.timerB.counter = p.timerB;
    chip.timerB.snapshot = p.timerBSnapshot;
    chip.timerB.snapshotValid = p.timerBSnapshotValid;
    CIATimeOfDay& tod = chip.timeOfDay;
    tod.latch = p.todLatch;
    // Latch and flag belong together: with the flag set, readRegister keeps showing the frozen
    // time until the tenths are read.
    tod.latched = p.todLatched;
    tod.cycleAccumulator = p.todCycleAccumulator;
    tod.alarmWriteSelect = p.alarmWriteSelect;
    // If the clock equals the alarm and this were left false, the next checkAlarm would raise the
    // flag a second time for the same match.
    tod.alarmFired = p.alarmFired;
    CIASerialPort& serial = chip.serial;
    serial.cntLevel = p.cntLevel;
    serial.previousCntLevel = p.previousCntLevel;
    serial.shiftRegister = p.shiftRegister;
    serial.shiftCount = p.shiftCount;
}

// ---------------------------------------------------------------------------------------------
// The cycle pipeline

void CIAStateFormat::writePipeline(StateWriter& writer, const CIA6526& chip) {
    const CIATimer& a = chip.timerA;
    const CIATimer& b = chip.timerB;
    const CIAInterruptControl& icr = chip.interrupts;
    const CIASerialPort& serial = chip.serial;
    const uint8_t bytes[] = {a.counts, b.counts, a.loads, b.loads, chip.oneShotHistory, icr.maskEffective,
                             serial.flagDelay, chip.timeOfDay.divider};
    for (uint8_t value : bytes) writer.writeU8(value);
    const bool flags[] = {icr.conditionNow, icr.conditionNext, icr.readNow, icr.readPrevious, icr.timerBFlagWithheld,
                          a.toggle,         b.toggle,          a.pulse,     b.pulse,          serial.underflowPrevious,
                          serial.sdrFull,   serial.shiftActive, serial.cntOutput, chip.timeOfDay.stopped};
    for (bool value : flags) writer.writeBool(value);
    // From here on fields are appended in version order: cntTrail and the next two belong to
    // version 3, writeTrail to version 4. readPipeline depends on this to stop early on older
    // data, so a new field goes at the end.
    writer.writeU8(serial.cntTrail);
    writer.writeBool(serial.restartFlag);
    writer.writeBool(serial.sdrWritePending);
    writer.writeU8(icr.writeTrail);
}

// There is no case for version 1, whose data holds no pipeline: a caller must not read one from
// it, and the payload's defaults stand in.
bool CIAStateFormat::readPipeline(StateReader& reader, CIAPipelinePayload& out, uint32_t version) {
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
    // Has to follow the flag loop, because the absent history is made up from cntOutput: a steady
    // high line gives no set bits, a steady low one all eight.
    if (version < 3) {
        p.cntTrail = p.cntOutput ? 0 : 0xFF;
    } else if (!reader.readU8(p.cntTrail) || !reader.readBool(p.serialRestartFlag) ||
               !reader.readBool(p.sdrWritePending)) {
        return false;
    }
    if (version >= 4 && !reader.readU8(p.icrWriteTrail)) return false;
    // Counts reach three cycles ahead, loads two; the rest are as small as the chip keeps them.
    const struct {
        const char* field;
        uint8_t value, most;
    } limits[] = {{"countsA", p.countsA, 0x0F},          {"countsB", p.countsB, 0x0F},
                  {"loadsA", p.loadsA, 0x07},            {"loadsB", p.loadsB, 0x07},
                  {"oneShotHistory", p.oneShotHistory, 3}, {"icrMaskEffective", p.icrMaskEffective, 0x1F},
                  {"serialFlagDelay", p.serialFlagDelay, 4}, {"todDivider", p.todDivider, 6},
                  {"icrWriteTrail", p.icrWriteTrail, 3}};
    for (const auto& limit : limits)
        if (limit.value > limit.most) return reader.refuse(limit.field, limit.value);
    out = p;
    return true;
}

void CIAStateFormat::apply(CIA6526& chip, const CIAPipelinePayload& p) {
    chip.wake();
    CIATimer& a = chip.timerA;
    CIATimer& b = chip.timerB;
    // Bit positions count from the current cycle, so these values fit only the counters saved at
    // the same moment; mixing two saves would shift the next underflow or reload.
    a.counts = p.countsA;
    b.counts = p.countsB;
    a.loads = p.loadsA;
    b.loads = p.loadsB;
    a.toggle = p.toggleA;
    b.toggle = p.toggleB;
    a.pulse = p.pulseA;
    b.pulse = p.pulseB;
    chip.oneShotHistory = p.oneShotHistory;
    CIAInterruptControl& icr = chip.interrupts;
    icr.maskEffective = p.icrMaskEffective;
    icr.conditionNow = p.irqConditionNow;
    icr.conditionNext = p.irqConditionNext;
    icr.readNow = p.icrReadNow;
    icr.readPrevious = p.icrReadPrevious;
    icr.timerBFlagWithheld = p.timerBFlagWithheld;
    icr.writeTrail = p.icrWriteTrail;
    CIASerialPort& serial = chip.serial;
    serial.underflowPrevious = p.underflowAPrevious;
    serial.sdrFull = p.sdrFull;
    serial.shiftActive = p.shiftActive;
    serial.flagDelay = p.serialFlagDelay;
    serial.cntOutput = p.cntOutput;
    serial.cntTrail = p.cntTrail;
    serial.restartFlag = p.serialRestartFlag;
    serial.sdrWritePending = p.sdrWritePending;
    // Both are copied directly, since starting a stopped clock with a tenths write would clear the
    // divider and lose the input ticks already counted towards the next tenth.
    chip.timeOfDay.stopped = p.todStopped;
    chip.timeOfDay.divider = p.todDivider;
}
