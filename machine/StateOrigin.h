#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/ChunkHeader.h"

class StateReader;
class StateWriter;

// Which program wrote a save-state file. The two programs' states are not interchangeable, and a
// file of the other one must be refused as such, not as a damaged chunk deep inside it.
//
// A file names its writer in a "PROG" chunk right after "SYS0" (both programs skip chunks they do
// not know, so older builds still read it). Files from before that chunk are told apart by their
// "CIA1" chunk, whose size each program has kept in every version it wrote: emulator 32 bytes
// (version word, registers, port and spare fields), emulator-early 25 (version word and registers).
class StateOrigin {
public:
    static constexpr uint32_t kVersion = 1;

    struct Layout {
        const char* program;
        uint32_t cia1Payload;
    };
    static constexpr Layout kLayouts[] = {{"emulator", 32}, {"emulator-early", 25}};

    // The "PROG" chunk naming this program.
    static void write(StateWriter& writer);
    // Looks at the file's "PROG" chunk: empty when there is none or it names this program; otherwise
    // why the file is refused (another program wrote it, or the chunk is damaged). Changes nothing.
    static std::string refusal(StateReader& reader, const std::vector<ChunkHeader>& chunks);
    // For a file without the chunk that this program could not read: why, when its "CIA1" chunk has
    // the other program's layout; empty otherwise.
    static std::string refusalByLayout(const std::vector<ChunkHeader>& chunks);

private:
    static std::string writtenBy(const std::string& program);
};
