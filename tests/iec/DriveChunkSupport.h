#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/GCRDiskSurface.h"

// A drive's chunk alone, as a state file holds it.
template <typename DriveModel>
std::vector<uint8_t> chunkOf(const DriveModel& drive) {
    StateWriter writer;
    writer.beginFile();
    drive.saveState(writer);
    return writer.buffer();
}

// Loads a file made by chunkOf() into the drive; false when the drive refuses it.
template <typename DriveModel>
bool loadChunk(DriveModel& drive, const std::vector<uint8_t>& bytes) {
    StateReader reader;
    reader.loadBuffer(bytes);
    ChunkHeader header;
    return reader.readHeader() && reader.nextChunk(header) && drive.loadState(header, reader);
}

// Leaves a track written under the head but not yet back in the image, and the head travelling to
// the next half-track: what a state saved in the middle of a disk write and a step must keep.
inline void writeATrackAndStartAStep(GCRDiskSurface& surface) {
    ASSERT_TRUE(surface.diskPresent);
    surface.motorRunning = true;
    surface.writeProtect = false;
    surface.writeMode = true;
    surface.writeShift = 0x55;
    for (int i = 0; i < 3000; ++i) surface.advance(1);
    ASSERT_TRUE(surface.anyDirty());
    surface.writeMode = false;
    const uint8_t phase = uint8_t((surface.halfTrack + surface.phaseOrigin) & 3);
    surface.stepHead(phase, uint8_t((phase + 1) & 3));
    surface.advance(300);
    ASSERT_TRUE(surface.headMoving());
}
