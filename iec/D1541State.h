#pragma once

class D1541;
class StateReader;
class StateWriter;
struct ChunkHeader;

// The 1541's fields of its drive chunk ("D541", after the device number): the processor, the head and
// the bit under it, the bus lines, the command bookkeeping, the memory map and both VIAs, the head's
// travel and write logic, and how far the chips trail or lead the processor. A load reads into the
// drive's own fields; DriveBase keeps the drive's chunk aside and puts it back when a field is refused.
class D1541State {
public:
    static void save(const D1541& drive, StateWriter& writer);
    static bool load(D1541& drive, const ChunkHeader& header, StateReader& reader);
};
