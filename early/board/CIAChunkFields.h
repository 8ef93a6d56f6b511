#pragma once

#include <cstdint>

#include "board/CIATime.h"

class StateReader;
class StateWriter;

// The fields both early CIAs save the same way: the whole "CIA1"/"CIA2" payload (25 bytes) and the
// first 26 bytes of "CI1X"/"CI2X". Loads read into these records first and apply them only once the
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
};

// Version word (1) included.
void writeCiaRegisterFields(StateWriter& writer, const CiaRegisterFields& fields);
void writeCiaRuntimeFields(StateWriter& writer, const CiaRuntimeFields& fields);
// False on a version other than 1 or a payload that ends early.
bool readCiaRegisterFields(StateReader& reader, CiaRegisterFields& fields);
bool readCiaRuntimeFields(StateReader& reader, CiaRuntimeFields& fields);
