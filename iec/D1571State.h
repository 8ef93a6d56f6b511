#pragma once

class D1571;
class StateReader;
class StateWriter;
struct ChunkHeader;

// The 1571's fields of its drive chunk (after the device number): sides, the processor, the head and
// the bit under it, the last result, the command bookkeeping, the bus lines and clock mode, the
// memory map, both VIAs, the floppy controller and the CIA. The image is not in the chunk: a state
// that had a disk needs that disk in the drive.
class D1571State {
public:
    static void save(const D1571& drive, StateWriter& writer);
    static bool load(D1571& drive, const ChunkHeader& header, StateReader& reader);
};
