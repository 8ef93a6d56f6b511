#pragma once

#include <cstdint>

#include "board/CIATime.h"
#include "vocabulary/VideoMode.h"

class StateReader;
class StateWriter;

// The fields both early CIAs save the same way: the whole "CIA1"/"CIA2" payload (25 bytes) and the
// first 29 bytes of "CI1X"/"CI2X". Loads read into these records first and apply them only once the
// whole chunk has been read, so a refused chunk changes nothing.
struct CiaRegisterFields {
    uint8_t pra = 0;
    uint8_t prb = 0;
    uint8_t ddra = 0;
    uint8_t ddrb = 0;
    uint16_t timerALatch = 0;
    uint16_t timerBLatch = 0;
    uint8_t cra = 0;
    uint8_t crb = 0;
    uint8_t icrFlags = 0;
    uint8_t icrMask = 0;
    uint8_t sdr = 0;
    CiaTime tod{};
    CiaTime todAlarm{};
};

struct CiaRuntimeFields {
    uint8_t videoMode = 0;
    uint16_t timerA = 0;
    uint16_t timerASnapshot = 0;
    bool timerASnapshotValid = false;
    uint16_t timerB = 0;
    uint16_t timerBSnapshot = 0;
    bool timerBSnapshotValid = false;
    CiaTime todLatch{};
    bool todLatched = false;
    uint32_t todCycles = 0;
    bool todAlarmWrite = false;
    bool todAlarmFired = false;
    // Runtime version 2; a version-1 chunk holds none (as before it, the alarm waits for the clock to
    // reach it again).
    bool clockWrittenToAlarm = false;
    // Runtime version 3; an older chunk holds none (its timers count on without a kept cycle).
    bool timerAHold = false;
    bool timerBHold = false;
};

// Version word included: 1 for the register fields, 3 for the runtime fields.
void writeCiaRegisterFields(StateWriter& writer, const CiaRegisterFields& fields);
void writeCiaRuntimeFields(StateWriter& writer, const CiaRuntimeFields& fields);
// False on a version this program did not write (the runtime fields also take versions 1 and 2) or a
// payload that ends early.
bool readCiaRegisterFields(StateReader& reader, CiaRegisterFields& fields);
bool readCiaRuntimeFields(StateReader& reader, CiaRuntimeFields& fields);

// The same fields taken from a chip and put back into it (both chips name them alike). Putting them
// back sets the fields only; the chip re-derives what depends on them itself.
template <class Chip>
CiaRegisterFields registerFieldsOf(const Chip& chip) {
    return {chip.pra, chip.prb, chip.ddra, chip.ddrb, chip.timerALatch, chip.timerBLatch, chip.cra, chip.crb,
            chip.icr.flags, chip.icr.mask, chip.sdr, chip.tod.time, chip.tod.alarm};
}

// Loaded control registers lose the force-load bit, the flags and the mask keep bits 0-4.
template <class Chip>
void putRegisterFields(Chip& chip, const CiaRegisterFields& f) {
    chip.pra = f.pra;
    chip.prb = f.prb;
    chip.ddra = f.ddra;
    chip.ddrb = f.ddrb;
    chip.timerALatch = f.timerALatch;
    chip.timerBLatch = f.timerBLatch;
    chip.cra = f.cra & 0xEF;
    chip.crb = f.crb & 0xEF;
    chip.icr.flags = f.icrFlags & 0x1F;
    chip.icr.mask = f.icrMask & 0x1F;
    chip.sdr = f.sdr;
    chip.tod.time = f.tod;
    chip.tod.alarm = f.todAlarm;
}

template <class Chip>
CiaRuntimeFields runtimeFieldsOf(const Chip& chip) {
    return {static_cast<uint8_t>(chip.videoMode), chip.timerA, chip.timerASnapshot, chip.timerASnapshotValid,
            chip.timerB, chip.timerBSnapshot, chip.timerBSnapshotValid, chip.tod.latch, chip.tod.latched,
            chip.tod.cycles, chip.tod.alarmWrite, chip.tod.alarmFired, chip.tod.writtenToAlarm,
            chip.timerAHold, chip.timerBHold};
}

// The video standard goes through the chip's own setter, which also sets the tenth's period.
template <class Chip>
void putRuntimeFields(Chip& chip, const CiaRuntimeFields& f) {
    chip.setVideoMode(f.videoMode != 0 ? VideoMode::PAL : VideoMode::NTSC);
    chip.timerA = f.timerA;
    chip.timerASnapshot = f.timerASnapshot;
    chip.timerASnapshotValid = f.timerASnapshotValid;
    chip.timerB = f.timerB;
    chip.timerBSnapshot = f.timerBSnapshot;
    chip.timerBSnapshotValid = f.timerBSnapshotValid;
    chip.tod.latch = f.todLatch;
    chip.tod.latched = f.todLatched;
    chip.tod.cycles = f.todCycles;
    chip.tod.alarmWrite = f.todAlarmWrite;
    chip.tod.alarmFired = f.todAlarmFired;
    chip.tod.writtenToAlarm = f.clockWrittenToAlarm;
    chip.timerAHold = f.timerAHold;
    chip.timerBHold = f.timerBHold;
}
