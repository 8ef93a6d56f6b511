#pragma once

#include <array>
#include <cstdint>

#include "sound/Envelope.h"
#include "sound/Oscillator.h"
#include "sound/SIDRegisterFile.h"

class StateWriter;
class StateReader;
struct ChunkHeader;

// The SID's save-state chunks: "SID0" holds the register file, "SIDX" the chip's running state, first
// the coarse values every file has, then the cycle-level state of the oscillators, the envelopes and
// the data bus, which older files lack. Reading checks every value before the chip sees any of it.
class SIDStateCodec {
public:
    struct Voice {
        double phase = 0.0;
        bool wrapped = false;
        uint32_t noise = 0;
        uint32_t accumulator = 0;
        uint16_t frequency = 0;
        uint8_t state = 0;
        double level = 0.0;
        uint8_t attack = 0, decay = 0, sustain = 0, release = 0;
        uint32_t exponentialCount = 0;
        uint32_t exponentialPeriod = 1;
    };
    struct Runtime {
        uint8_t videoMode = 0;
        uint8_t model = 0;
        double cycleAccumulator = 0.0;
        double dcInput = 0.0;
        double dcOutput = 0.0;
        std::array<Voice, 3> voices{};
        double lowPass = 0.0, bandPass = 0.0, highPass = 0.0, dcLevel = 0.0;
        // The cycle-level part; absent from older files.
        bool detailed = false;
        std::array<std::array<uint32_t, Oscillator::kSnapshotSize>, 3> oscillators{};
        std::array<std::array<uint32_t, Envelope::kSnapshotSize>, 3> envelopes{};
        uint8_t bus = 0;
        uint32_t busLeft = 0;
    };
    using Registers = std::array<uint8_t, SIDRegisterFile::kCount>;

    static void writeRegisters(StateWriter& writer, const Registers& registers);
    static void writeRuntime(StateWriter& writer, const Runtime& runtime);
    // Each read takes the whole chunk and answers false, with the output unusable, on any damage.
    // Values a running chip never reaches are clamped into range.
    static bool readRegisters(const ChunkHeader& header, StateReader& reader, Registers& registers);
    static bool readRuntime(const ChunkHeader& header, StateReader& reader, Runtime& runtime);
};
