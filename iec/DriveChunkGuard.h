#pragma once

#include <functional>

class Drive;
class StateReader;
struct ChunkHeader;

// All or nothing for a drive's state chunk: the drive's own chunk is kept aside first and read back
// when `read` fails on any field, so a refused chunk leaves the drive as it was.
class DriveChunkGuard {
public:
    static bool loadWhole(const Drive& drive, const ChunkHeader& header, StateReader& reader,
                          const std::function<bool(const ChunkHeader&, StateReader&)>& read);
};
