#pragma once

#include <cstdint>

class CPU;
class StateReader;
class StateWriter;
struct ChunkHeader;

// The processor's part of a saved state: "CPU0" (the registers) and "CPUX" (the run-time state and
// the instruction in progress). The payload forms are public so that a drive can embed its
// processor in its own chunk. A load reads every field before it applies any, so a cut or damaged
// chunk leaves the processor as it was.
class CpuStateCodec {
public:
    static void save(const CPU& cpu, StateWriter& writer);
    static bool load(CPU& cpu, const ChunkHeader& header, StateReader& reader);

    static void saveRegisters(const CPU& cpu, StateWriter& writer);
    static void saveRuntime(const CPU& cpu, StateWriter& writer);
    static bool loadRegisters(CPU& cpu, StateReader& reader);
    // Whether the run-time payload ends in the instruction in progress: a chunk of its own holds it
    // when anything follows the older fields; a drive's chunk says so by its version.
    enum class InstructionBlock : uint8_t { UpToChunkEnd, Present, Absent };
    static bool loadRuntime(CPU& cpu, const ChunkHeader& header, StateReader& reader,
                            InstructionBlock block = InstructionBlock::UpToChunkEnd);
    // A drive's processor, embedded in the drive's chunk: its registers, then its run-time state. A
    // drive hands its chips the cycles the processor ran after every step, so a saved one has at most
    // an instruction's still to hand on; a chunk claiming more is refused, as the chips would take
    // them as one step of up to four billion cycles. (The machine's own processor starts afresh
    // from every load, and a processor standing alone may run any number of cycles between counts.)
    static bool loadDriveProcessor(CPU& cpu, const ChunkHeader& header, StateReader& reader,
                                   InstructionBlock block = InstructionBlock::UpToChunkEnd);

    // The most cycles an instruction or interrupt sequence can still have to count down; a loaded
    // state claiming more is refused.
    static constexpr uint32_t maxCyclesLeft = 8;
    // The block's own version: 2 adds the status the pending sample point uses and whether that
    // point watches for an NMI taking over BRK or an IRQ entry.
    static constexpr uint8_t kInstructionBlock = 2;

private:
    // The instruction in progress, at the end of the run-time payload.
    static void saveInstruction(const CPU& cpu, StateWriter& writer);
    static bool loadInstruction(CPU& cpu, StateReader& reader);
    static constexpr uint16_t kNoProgram = 0xFFFF;
};
