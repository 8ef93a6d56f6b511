/*
 * Turns the two field records into chunk payloads and back. The order of calls in each writer is
 * the format, so a field moved or added there must move in its reader too. Both readers check the
 * version first, then take the fields in a chain that stops at the first failed read. The register
 * fields have one fixed layout, while the runtime fields have grown at the end and still load from
 * shorter, older chunks.
 */
#include "board/CIAChunkFields.h"

#include "board/CIATodClock.h"

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

namespace {

constexpr uint32_t kVersion = 1;
// Version 2 adds the clock written equal to the alarm within the tenth in progress, version 3 the
// timers' kept cycles.
constexpr uint32_t kRuntimeVersion = 3;

void writeTime(StateWriter& writer, const CiaTime& time) {
    for (uint8_t byte : time) writer.writeU8(byte);
}

bool readTime(StateReader& reader, CiaTime& time) {
    for (uint8_t& byte : time) {
        if (!reader.readU8(byte)) return false;
    }
    return true;
}

bool readVersion(StateReader& reader) {
    uint32_t version = 0;
    return reader.readU32(version) && version == kVersion;
}

}  // namespace

// The payload is 25 bytes: 4 of version, 13 of registers and two times of 4 each.
void writeCiaRegisterFields(StateWriter& writer, const CiaRegisterFields& f) {
    writer.writeU32(kVersion);
    writer.writeU8(f.pra);
    writer.writeU8(f.prb);
    writer.writeU8(f.ddra);
    writer.writeU8(f.ddrb);
    // Latches go out low byte first, so $4025 is stored as 25 40.
    writer.writeU8(static_cast<uint8_t>(f.timerALatch));
    writer.writeU8(static_cast<uint8_t>(f.timerALatch >> 8));
    writer.writeU8(static_cast<uint8_t>(f.timerBLatch));
    writer.writeU8(static_cast<uint8_t>(f.timerBLatch >> 8));
    writer.writeU8(f.cra);
    writer.writeU8(f.crb);
    writer.writeU8(f.icrFlags);
    writer.writeU8(f.icrMask);
    writer.writeU8(f.sdr);
    writeTime(writer, f.tod);
    writeTime(writer, f.todAlarm);
}

// On false the record may be partly filled, so the caller must not use it.
bool readCiaRegisterFields(StateReader& reader, CiaRegisterFields& f) {
    uint8_t latch[4] = {};
    if (!(readVersion(reader) && reader.readU8(f.pra) && reader.readU8(f.prb) && reader.readU8(f.ddra) &&
          reader.readU8(f.ddrb) && reader.readBytes(latch, sizeof latch) && reader.readU8(f.cra) &&
          reader.readU8(f.crb) && reader.readU8(f.icrFlags) && reader.readU8(f.icrMask) && reader.readU8(f.sdr) &&
          readTime(reader, f.tod) && readTime(reader, f.todAlarm))) {
        return false;
    }
    // Joins the bytes in the order they were written: 25 40 gives $4025 again.
    f.timerALatch = static_cast<uint16_t>(latch[0] | (latch[1] << 8));
    f.timerBLatch = static_cast<uint16_t>(latch[2] | (latch[3] << 8));
    return true;
}

void writeCiaRuntimeFields(StateWriter& writer, const CiaRuntimeFields& f) {
    writer.writeU32(kRuntimeVersion);
    writer.writeU8(f.videoMode);
    writer.writeU16(f.timerA);
    writer.writeU16(f.timerASnapshot);
    writer.writeBool(f.timerASnapshotValid);
    writer.writeU16(f.timerB);
    writer.writeU16(f.timerBSnapshot);
    writer.writeBool(f.timerBSnapshotValid);
    writeTime(writer, f.todLatch);
    writer.writeBool(f.todLatched);
    writer.writeU32(f.todCycles);
    writer.writeBool(f.todAlarmWrite);
    writer.writeBool(f.todAlarmFired);
    // The later versions' fields stay last and in version order, so an older chunk is simply a
    // shorter one: 26 bytes for version 1, 27 for version 2, 29 for version 3.
    writer.writeBool(f.clockWrittenToAlarm);
    writer.writeBool(f.timerAHold);
    writer.writeBool(f.timerBHold);
}

// The cycles into the tenth stay below its period: the longer one, as a state saved between a change of
// standard and the chip's next step may hold more than the shorter.
bool readCiaRuntimeFields(StateReader& reader, CiaRuntimeFields& f) {
    uint32_t version = 0;
    if (!reader.readU32(version) || version < 1 || version > kRuntimeVersion) return false;
    // The chain below skips these reads for older versions, so the fields need their defaults
    // here, whatever the record held before.
    f.clockWrittenToAlarm = false;
    f.timerAHold = f.timerBHold = false;
    if (!(reader.readU8(f.videoMode) && reader.readU16(f.timerA) && reader.readU16(f.timerASnapshot) &&
          reader.readBool(f.timerASnapshotValid) && reader.readU16(f.timerB) && reader.readU16(f.timerBSnapshot) &&
          reader.readBool(f.timerBSnapshotValid) && readTime(reader, f.todLatch) && reader.readBool(f.todLatched) &&
          reader.readU32(f.todCycles) && reader.readBool(f.todAlarmWrite) && reader.readBool(f.todAlarmFired) &&
          (version < 2 || reader.readBool(f.clockWrittenToAlarm)) &&
          (version < 3 || (reader.readBool(f.timerAHold) && reader.readBool(f.timerBHold)))))
        return false;
    // Checked here because putRuntimeFields takes any nonzero value as PAL.
    if (f.videoMode > 1) return reader.refuse("videoMode", f.videoMode);
    if (f.todCycles >= CIATodClock::kTenthPeriodNtsc) return reader.refuse("todCycles", f.todCycles);
    return true;
}
