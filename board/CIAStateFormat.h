#pragma once

#include <cstdint>

#include "board/CIATimeOfDay.h"
#include "vocabulary/VideoMode.h"

class CIA6526;
class StateReader;
class StateWriter;

// The register file as saved by CIAStateFormat::writeRegisters. Loads read into one of these first and apply it only
// when the whole payload has been read and checked, so a refused chunk leaves the chip untouched.
struct CIARegisterPayload {
    uint8_t pra = 0xFF;
    uint8_t prb = 0xFF;
    uint8_t ddra = 0;
    uint8_t ddrb = 0;
    uint16_t timerALatch = 0;
    uint16_t timerBLatch = 0;
    uint8_t cra = 0;
    uint8_t crb = 0;
    uint8_t icrFlags = 0;
    uint8_t icrMask = 0;
    uint8_t sdr = 0;
    TodTime tod;
    TodTime alarm;
};

// The run-time state as saved by writeRuntime (staged the same way).
struct CIARuntimePayload {
    VideoMode videoMode = VideoMode::NTSC;
    uint16_t timerA = 0;
    uint16_t timerASnapshot = 0;
    bool timerASnapshotValid = false;
    uint16_t timerB = 0;
    uint16_t timerBSnapshot = 0;
    bool timerBSnapshotValid = false;
    TodTime todLatch;
    bool todLatched = false;
    uint32_t todCycleAccumulator = 0;
    bool alarmWriteSelect = false;
    bool alarmFired = false;
    bool cntLevel = true;
    bool previousCntLevel = true;
    uint8_t shiftRegister = 0;
    uint8_t shiftCount = 0;
};

// The cycle pipeline and the rest of what a later chunk version appends (saved by writePipeline).
// An older chunk has none of it: the pipeline starts empty and the clock runs.
struct CIAPipelinePayload {
    uint8_t countsA = 0;
    uint8_t countsB = 0;
    uint8_t loadsA = 0;
    uint8_t loadsB = 0;
    uint8_t oneShotHistory = 0;
    uint8_t icrMaskEffective = 0;
    bool irqConditionNow = false;
    bool irqConditionNext = false;
    bool icrReadNow = false;
    bool icrReadPrevious = false;
    bool timerBFlagWithheld = false;
    bool toggleA = false;
    bool toggleB = false;
    bool pulseA = false;
    bool pulseB = false;
    bool underflowAPrevious = false;
    bool sdrFull = false;
    bool shiftActive = false;
    uint8_t serialFlagDelay = 0;
    bool cntOutput = true;
    bool todStopped = false;
    uint8_t todDivider = 0;
    // Chunk version 3: the serial port's CNT history, pending restart flag and pending SDR byte.
    // Older chunks leave CNT as steady as cntOutput says and nothing pending.
    uint8_t cntTrail = 0;
    bool serialRestartFlag = false;
    bool sdrWritePending = false;
    // Chunk version 4: the ICR writes of this cycle and the one before (older chunks: none).
    uint8_t icrWriteTrail = 0;
};


// The three payloads the CIA1 and CIA2 chunks carry (the chip writes the chunk tag and version
// around them, and its own fields after them). Loads read (and range-check) into a payload first
// and apply it only after everything of the chunk has been read, so a refused chunk leaves the
// chip untouched. Chunk version 1 held the time of day in binary 24-hour form and had no pipeline;
// version 2 had no serial port history; version 3 no ICR write history.
class CIAStateFormat {
public:
    static constexpr uint32_t kVersion = 4;
    // Chunk versions a load accepts.
    static bool isKnownVersion(uint32_t version) { return version >= 1 && version <= kVersion; }

    static void writeRegisters(StateWriter& writer, const CIA6526& chip);
    static void writeRuntime(StateWriter& writer, const CIA6526& chip);
    static void writePipeline(StateWriter& writer, const CIA6526& chip);

    static bool readRegisters(StateReader& reader, CIARegisterPayload& out, uint32_t version = kVersion);
    static bool readRuntime(StateReader& reader, CIARuntimePayload& out, uint32_t version = kVersion);
    static bool readPipeline(StateReader& reader, CIAPipelinePayload& out, uint32_t version = kVersion);

    static void apply(CIA6526& chip, const CIARegisterPayload& payload);
    static void apply(CIA6526& chip, const CIARuntimePayload& payload);
    static void apply(CIA6526& chip, const CIAPipelinePayload& payload);
};
