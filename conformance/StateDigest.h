#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A machine's whole state as the emulator saves it, a digest a chunk: RAM and colour RAM, every chip,
// the cartridge, the REU and each drive. What the host owns rather than the machine is left out: the
// media record (which files are where; the fittings it names are the chips' own chunks), the host
// input's key bindings and whether the user paused. Two machines whose digests agree are alike in
// everything a state carries.
class StateDigest {
public:
    // Of a saved state; a state that cannot be read has one chunk, "????", holding its bytes whole.
    static StateDigest of(const std::vector<uint8_t>& state);

    // What differs between the two, empty when nothing does: the first chunk whose digest differs and
    // the first byte of its payload that does, or a chunk only one of them has.
    static std::string difference(const StateDigest& plain, const StateDigest& tripped);

private:
    struct Chunk {
        std::string tag;
        uint64_t digest = 0;
        // Kept to name the first byte that differs.
        std::vector<uint8_t> payload;
    };
    std::vector<Chunk> chunks;
};
