/*
 * Writes and reads the drive's fields as one flat sequence without field names, so save and load
 * must keep the same order and widths. A load stops with false at the first field that fails.
 * Fields are overwritten as it goes, so a false return can leave the drive partly loaded, and the
 * caller has to restore it. The head's mechanics and the pacer's two counts come last because
 * older chunks end before them.
 */
#include "iec/D1541State.h"

#include "cpu/CpuStateCodec.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/D1541.h"

void D1541State::save(const D1541& drive, StateWriter& writer) {
    const GCRDiskSurface& surface = drive.diskSurface;
    const D1541ChipPacer& chips = drive.chips;
    CpuStateCodec::saveRegisters(drive.cpuCore, writer);
    CpuStateCodec::saveRuntime(drive.cpuCore, writer);
    writer.writeBool(surface.motorRunning);
    writer.writeBool(surface.diskPresent);
    writer.writeBool(surface.writeProtect);
    writer.writeU8(uint8_t(surface.trackIndex));
    writer.writeU8(surface.currentSector);
    writer.writeU8(surface.density);
    writer.writeU16(uint16_t(surface.halfTrack));
    surface.saveHeadBits(writer);
    // Load reads these flags back in this same sequence; swapping two here would exchange bus
    // levels without any error.
    for (bool flag : {drive.lineAtnLow, drive.lineClkLow, drive.lineDataLow, drive.srqLowFlag, drive.linesValid})
        writer.writeBool(flag);
    drive.saveAddressing(writer);
    drive.saveTransfer(writer);
    writer.writeU8(drive.shownTrack);
    writer.writeU8(drive.shownSector);
    writer.writeBool(drive.prevLed);
    drive.map.saveState(writer);
    drive.map.via1.saveState(writer);
    drive.map.via2.saveState(writer);
    surface.saveMechanics(writer);
    writer.writeU32(chips.trailing);
    writer.writeU32(chips.lead);
}

bool D1541State::load(D1541& drive, const ChunkHeader& header, StateReader& reader) {
    GCRDiskSurface& surface = drive.diskSurface;
    D1541ChipPacer& chips = drive.chips;
    uint8_t track = 0, density = 0;
    uint16_t halfTrack = 0;
    bool present = false;
    if (!CpuStateCodec::loadDriveProcessor(drive.cpuCore, header, reader, drive.instructionBlock()))
        return false;
    // Position, density and the disk flag go to locals because they are checked before the surface
    // takes them; the motor, write-protect and sector fields are stored directly.
    if (!reader.readBool(surface.motorRunning) || !reader.readBool(present) ||
        !reader.readBool(surface.writeProtect) || !reader.readU8(track) ||
        !reader.readU8(surface.currentSector) || !reader.readU8(density) || !reader.readU16(halfTrack))
        return false;
    // A position the mechanics cannot reach, or a disk the drive does not hold, refuses the chunk.
    if (!GCRDiskSurface::positionFits(reader, halfTrack, track, density)) return false;
    if (present && !drive.mountedImage) return reader.refuse("disk-present flag", "names a disk the drive does not hold");
    if (!surface.loadHeadBits(reader, density)) return false;
    surface.halfTrack = halfTrack;
    surface.trackIndex = track;
    surface.density = density;
    surface.diskPresent = present;
    // The track itself is built again from the image; the head stands where it stood on it.
    surface.forgetLoadedTrack();
    for (bool* flag : {&drive.lineAtnLow, &drive.lineClkLow, &drive.lineDataLow, &drive.srqLowFlag, &drive.linesValid}) {
        if (!reader.readBool(*flag)) return false;
    }
    if (!drive.loadAddressing(reader) || !drive.loadTransfer(reader) || !reader.readU8(drive.shownTrack) ||
        !reader.readU8(drive.shownSector) || !reader.readBool(drive.prevLed))
        return false;
    // shownTrack is an index, so kTracks itself is already out of range.
    if (drive.shownTrack >= GCRDiskSurface::kTracks) return reader.refuse("track shown", drive.shownTrack);
    if (!drive.map.loadState(reader) || !drive.map.via1.loadState(reader) || !drive.map.via2.loadState(reader))
        return false;
    // An older chunk: the head rests on its half-track, nothing written waits, the chips in step.
    chips.trailing = chips.lead = 0;
    if (drive.loadingVersion < 2) return true;
    if (!surface.loadMechanics(reader) || !reader.readU32(chips.trailing) || !reader.readU32(chips.lead)) return false;
    // catchUpChips() skips this many cycles in one go; $FFFF still passes, $10000 does not.
    if (chips.trailing >= D1541ChipPacer::kMostTrailing) return reader.refuse("chips' trailing cycle count", chips.trailing);
    // A lead of 15 passes and 16 is refused. afterCycles() works the lead off one drive cycle at a
    // time while the chips stand still.
    return chips.lead < D1541ChipPacer::kMostLead || reader.refuse("chips' leading cycle count", chips.lead);
}
