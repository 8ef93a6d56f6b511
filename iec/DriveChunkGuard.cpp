/*
 * Gives a chunk load a way back: the drive first saves itself to a memory buffer, and if reading
 * fails, that buffer is read back.
 */
#include "iec/DriveChunkGuard.h"

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/Drive.h"

bool DriveChunkGuard::loadWhole(const Drive& drive, const ChunkHeader& header, StateReader& reader,
                                const std::function<bool(const ChunkHeader&, StateReader&)>& read) {
    StateWriter before;
    before.beginFile();
    drive.saveState(before);
    if (reader.readChunk(header, [&] { return read(header, reader); })) return true;
    StateReader restore;
    restore.loadBuffer(before.buffer());
    ChunkHeader saved;
    // The same `read` takes the saved chunk, so it must accept whatever saveState writes.
    if (restore.readHeader() && restore.nextChunk(saved))
        restore.readChunk(saved, [&] { return read(saved, restore); });
    return false;
}
