/*
 * Writes and reads the 1581's part of a saved state as a plain sequence of fields. The order is
 * the format, so save() and load() must change together. load() checks the values that have a
 * limited range and compares the disk with the mounted one before it takes the memory and chip
 * payloads.
 */
#include "iec/D1581State.h"

#include "cpu/CpuStateCodec.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/D1581.h"

void D1581State::save(const D1581& drive, StateWriter& writer) {
    writer.writeU8(drive.mechanics.side);
    // Registers and runtime are two pieces here, but load() takes both through one
    // loadDriveProcessor() call.
    CpuStateCodec::saveRegisters(drive.cpuCore, writer);
    CpuStateCodec::saveRuntime(drive.cpuCore, writer);
    writer.writeBool(drive.mechanics.motorRunning);
    writer.writeBool(drive.mechanics.diskPresent);
    writer.writeBool(drive.mechanics.writeProtect);
    writer.writeString(drive.mountedPath);
    writer.writeU8(uint8_t(drive.mechanics.lastError));
    writer.writeU8(uint8_t(drive.diskLoaded));
    writer.writeU8(drive.mechanics.headTrackValue);
    writer.writeU8(drive.mechanics.sectorValue);
    for (bool flag : {drive.lineAtnLow, drive.lineClkLow, drive.lineDataLow, drive.srqLowFlag, drive.reservedFlag})
        writer.writeBool(flag);
    drive.map.saveState(writer);
    drive.map.cia.saveState(writer);
    drive.map.fdc.saveState(writer);
}

bool D1581State::load(D1581& drive, const ChunkHeader& header, StateReader& reader) {
    // These locals hold values that must be checked before they count; the other fields go
    // straight into the drive as they are read.
    uint8_t error = 0, status = 0;
    bool present = false;
    std::string path;
    if (!reader.readU8(drive.mechanics.side)) return false;
    if (!CpuStateCodec::loadDriveProcessor(drive.cpuCore, header, reader, drive.instructionBlock()))
        return false;
    if (!reader.readBool(drive.mechanics.motorRunning) || !reader.readBool(present) ||
        !reader.readBool(drive.mechanics.writeProtect) || !reader.readString(path) || !reader.readU8(error) ||
        !reader.readU8(status) || !reader.readU8(drive.mechanics.headTrackValue) ||
        !reader.readU8(drive.mechanics.sectorValue))
        return false;
    // The image is not in the chunk: a state that had a disk needs the disk that is in the drive.
    if (drive.mechanics.side > 1) return reader.refuse("head's side", drive.mechanics.side);
    // Without a disk on either side the path is not compared; with one, both the flag and the path
    // must match.
    if (present != drive.mechanics.diskPresent || (present && path != drive.mountedPath))
        return reader.refuse("disk-present flag", "names a disk the drive does not hold");
    // The mechanics produce only errors 0 to 2, and the highest status is kStatusFailed, 5.
    if (error > 2) return reader.refuse("last error", error);
    if (status > D1581::kStatusFailed) return reader.refuse("drive status", status);
    drive.mechanics.lastError = error;
    drive.diskLoaded = status;
    // Same order as in save(). This restores the drive's flags only; takeStoredLines() hands the
    // levels to the CIA.
    for (bool* flag :
         {&drive.lineAtnLow, &drive.lineClkLow, &drive.lineDataLow, &drive.srqLowFlag, &drive.reservedFlag}) {
        if (!reader.readBool(*flag)) return false;
    }
    // Stops at the first refused payload, so the later ones are not read.
    return drive.map.loadState(reader) && drive.map.cia.loadState(reader) && drive.map.fdc.loadState(reader);
}
