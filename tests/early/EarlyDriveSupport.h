#pragma once

#include <string>
#include <vector>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/Drive.h"
#include "tests/iec/DriveRomSupport.h"

// A 16 KB drive ROM whose reset vector leads to a JMP to itself at $C000: the processor runs without
// touching anything, so a test drives the chips by hand.
inline std::string spinningDriveRom(const ScratchDir& dir) {
    std::vector<uint8_t> rom(0x4000, 0xEA);
    rom[0] = 0x4C;
    rom[1] = 0x00;
    rom[2] = 0xC0;
    rom[0x3FFC] = 0x00;
    rom[0x3FFD] = 0xC0;
    const std::string path = dir.file("spin.rom");
    writeFileBytes(path, rom);
    return path;
}

// A drive's own chunk in a state file of its own, and the drive loading it back.
inline std::vector<uint8_t> driveChunk(const Drive& drive) {
    StateWriter writer;
    writer.beginFile();
    drive.saveState(writer);
    return writer.buffer();
}

inline bool loadDriveChunk(Drive& drive, const std::vector<uint8_t>& bytes) {
    StateReader reader;
    reader.loadBuffer(bytes);
    ChunkHeader header;
    return reader.readHeader() && reader.nextChunk(header) && drive.loadState(header, reader);
}
