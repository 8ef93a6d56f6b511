#pragma once

class D1581;
class StateReader;
class StateWriter;
struct ChunkHeader;

// The 1581's fields of its drive chunk (after the device number): the side, the processor, the
// mechanics, the last result and status, the bus lines, the memory map, the CIA and the floppy
// controller. The image is not in the chunk: a state that had a disk needs that disk in the drive.
class D1581State {
public:
    static void save(const D1581& drive, StateWriter& writer);
    static bool load(D1581& drive, const ChunkHeader& header, StateReader& reader);
};
