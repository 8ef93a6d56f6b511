#pragma once

#include <cstdint>

class Memory;
class StateReader;
class StateWriter;
struct ChunkHeader;

// The memory map's save-state chunk "MEM0": RAM, colour RAM, the processor port with its fading
// levels, the last bus value and the cartridge windows. Version 2 appended the port's remembered
// levels; a version 1 chunk still loads, its levels charged from the outputs at load time.
class MemoryStateFormat {
public:
    static constexpr uint32_t kVersion = 2;

    static void save(const Memory& memory, StateWriter& writer);
    // Stages everything first: a chunk that fails anywhere (short, wrong version, a vector of the
    // wrong length) changes nothing, and the buffers never lose their fixed lengths.
    static bool load(Memory& memory, const ChunkHeader& header, StateReader& reader);
};
