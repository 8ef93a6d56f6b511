#pragma once

#include <cstdint>

class IECBUS;
class StateReader;
class StateWriter;
struct ChunkHeader;

// The serial bus's saved state, chunk "IEC0": the C64's pulls, the command level, every device's
// pulls and drive clock phase, and the cycles a deferred drive still owes. Devices are named by
// number; a load keeps the devices attached now and restores only what concerns them.
class IECBusChunk {
public:
    static constexpr uint32_t kVersion = 2;

    static void save(const IECBUS& bus, StateWriter& writer);
    // Reads everything before changing anything: a refused chunk leaves the bus as it was.
    static bool load(IECBUS& bus, const ChunkHeader& header, StateReader& reader);
};
