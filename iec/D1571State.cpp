/*
 * Writes and reads the 1571's state as one untagged sequence, so save() and load() must keep the
 * same fields in the same order. Loading first matches the chunk against the disk in the drive,
 * then restores the bookkeeping, lines and head, and finally the memory map and chips. The
 * processor and several surface fields are read straight into the drive, so a refused chunk can
 * leave it partly loaded.
 */
#include "iec/D1571State.h"

#include "cpu/CpuStateCodec.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/D1571.h"

void D1571State::save(const D1571& drive, StateWriter& writer) {
    const GCRDiskSurface& surface = drive.diskSurface;
    // A side count, which load() compares with that of the mounted disk.
    writer.writeU8(surface.doubleSided ? 2 : 1);
    CpuStateCodec::saveRegisters(drive.cpuCore, writer);
    CpuStateCodec::saveRuntime(drive.cpuCore, writer);
    writer.writeBool(surface.motorRunning);
    writer.writeBool(surface.diskPresent);
    writer.writeBool(surface.writeProtect);
    writer.writeU8(uint8_t(drive.lastError));
    writer.writeU8(uint8_t(drive.driveStatus));
    writer.writeU8(uint8_t(surface.trackIndex));
    writer.writeU8(surface.currentSector);
    writer.writeU8(surface.density);
    writer.writeBool(surface.side != 0);
    writer.writeU16(uint16_t(surface.halfTrack));
    writer.writeString(drive.mountedPath);
    drive.saveAddressing(writer);
    writer.writeI32(drive.secondaryAddress);
    drive.saveTransfer(writer);
    // load() lists the same six flags; exchanging two in one list only would swap their values
    // without any read failing.
    for (bool flag :
         {drive.fastSerialOut, drive.twoMhz, drive.lineAtnLow, drive.lineClkLow, drive.lineDataLow, drive.srqLowFlag})
        writer.writeBool(flag);
    surface.saveHeadBits(writer);
    writer.writeU8(drive.shownTrack);
    writer.writeU8(drive.shownSector);
    writer.writeBool(drive.prevLed);
    drive.map.saveState(writer);
    drive.map.via1.saveState(writer);
    drive.map.via2.saveState(writer);
    drive.map.fdc.saveState(writer);
    drive.map.cia.saveState(writer);
    // A run of the drive ends on a whole drive cycle, so no half cycle of the 2 MHz processor is left
    // over between two runs.
    surface.saveMechanics(writer);
}

bool D1571State::load(D1571& drive, const ChunkHeader& header, StateReader& reader) {
    GCRDiskSurface& surface = drive.diskSurface;
    // These wait in locals because they are checked before the drive takes them.
    uint8_t mode = 0, error = 0, status = 0, track = 0, density = 0;
    uint16_t halfTrack = 0;
    bool present = false, upper = false;
    std::string path;
    if (!reader.readU8(mode)) return false;
    if (!CpuStateCodec::loadDriveProcessor(drive.cpuCore, header, reader, drive.instructionBlock()))
        return false;
    if (!reader.readBool(surface.motorRunning) || !reader.readBool(present) || !reader.readBool(surface.writeProtect) ||
        !reader.readU8(error) || !reader.readU8(status) || !reader.readU8(track) ||
        !reader.readU8(surface.currentSector) || !reader.readU8(density) || !reader.readBool(upper) ||
        !reader.readU16(halfTrack) || !reader.readString(path))
        return false;
    // The image is not in the chunk: a state that had a disk needs that disk in the drive.
    if (mode != 1 && mode != 2) return reader.refuse("disk side count", mode);
    // This works both ways: a state without a disk needs an empty drive, and one with a disk needs
    // the same path mounted beforehand.
    if (present != drive.hasDisk() || (present && path != drive.mountedPath))
        return reader.refuse("disk-present flag", "names a disk the drive does not hold");
    // The path alone does not settle the format, so a state saved with one side is refused when
    // the disk now has two.
    if (present && mode != (surface.doubleSided ? 2 : 1)) return reader.refuse("disk side count", "is not the disk's");
    if (!GCRDiskSurface::positionFits(reader, halfTrack, track, density)) return false;
    if (error > 2) return reader.refuse("last error", error);
    // Checked before the cast to DriveStatus below, with SEEKING as the highest value accepted.
    if (status > uint8_t(DriveStatus::SEEKING)) return reader.refuse("drive status", status);
    if (!drive.loadAddressing(reader) || !reader.readI32(drive.secondaryAddress)) return false;
    // Besides the byte values 0 to 255, only -1 passes.
    if (drive.secondaryAddress < -1 || drive.secondaryAddress > 255) return reader.refuse("secondary address", drive.secondaryAddress);
    if (!drive.loadTransfer(reader)) return false;
    for (bool* flag : {&drive.fastSerialOut, &drive.twoMhz, &drive.lineAtnLow, &drive.lineClkLow, &drive.lineDataLow,
                       &drive.srqLowFlag}) {
        if (!reader.readBool(*flag)) return false;
    }
    // The density still comes from the local, as the surface receives its own copy only further
    // down.
    if (!surface.loadHeadBits(reader, density) || !reader.readU8(drive.shownTrack) ||
        !reader.readU8(drive.shownSector) || !reader.readBool(drive.prevLed))
        return false;
    // The highest track accepted is kTracks - 1.
    if (drive.shownTrack >= GCRDiskSurface::kTracks) return reader.refuse("track shown", drive.shownTrack);
    drive.lastError = error;
    drive.driveStatus = DriveStatus(status);
    surface.trackIndex = track;
    surface.halfTrack = halfTrack;
    surface.density = density;
    // A stored upper side counts only on a double-sided disk; on a single-sided one the head goes
    // to side 0.
    surface.side = upper && surface.doubleSided ? 1 : 0;
    // The position has just been replaced, so a track loaded for the old one must not be used
    // further.
    surface.forgetLoadedTrack();
    // VIA 1's load applies its outputs again, so wherever port A's direction bits are set, its
    // latch has the last word on side, clock mode and fast-serial direction, over the values
    // restored above.
    if (!drive.map.loadState(reader) || !drive.map.via1.loadState(reader) || !drive.map.via2.loadState(reader) ||
        !drive.map.fdc.loadState(reader) || !drive.map.cia.loadState(reader))
        return false;
    // The chunk has no field for this carry, so one left from before the load must not lengthen
    // the next run.
    drive.halfCycle = 0;
    // An older chunk: the head rests on its half-track and nothing written waits.
    return drive.loadingVersion < 4 || surface.loadMechanics(reader);
}
