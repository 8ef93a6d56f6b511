/*
 * Runs a WD177x as a command decoder with one countdown. A write to register 0 reaches execute(),
 * which drops any transfer in flight and, for most commands, loads the countdown; when tick() has
 * run it down, countdownEnded() either raises DRQ for a sector transfer or finishes with INTRQ.
 * Data register accesses then move bytes through buffer until index reaches sectorLength. A read
 * fetches its sector from the host as the command is written, while a write hands its sector over
 * only after the last byte. DRQ is held both in drq and in a status bit, and the two change
 * together.
 */
#include "iec/FDC177x.h"

#include <algorithm>
#include <vector>

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/FloppyControllerHost.h"

namespace {

// Fields are read in the order saveState() writes them, so the two must change together. A false
// return can leave s half filled, hence the copy passed by loadState().
bool readPayload(StateReader& reader, FDC177xState& s) {
    uint32_t version = 0;
    // Version 1 payloads lack the step direction; they step inwards until a directed command.
    if (!reader.readU32(version) || version < 1 || version > FDC177x::kPayloadVersion) return false;
    for (uint8_t* field : {&s.status, &s.command, &s.track, &s.sector, &s.data, &s.type}) {
        if (!reader.readU8(*field)) return false;
    }
    // Payloads before version 3 kept only the index's low byte.
    uint8_t lowIndex = 0;
    if (!reader.readU16(s.sectorLength)) return false;
    if (version >= 3 ? !reader.readU16(s.index) : !reader.readU8(lowIndex)) return false;
    if (version < 3) s.index = lowIndex;
    for (bool* flag : {&s.reading, &s.writing, &s.drq, &s.intrq}) {
        if (!reader.readBool(*flag)) return false;
    }
    uint32_t countdown = 0;
    uint32_t count = 0;
    std::vector<uint8_t> bytes;
    if (!reader.readU32(countdown) || !reader.readU32(count) || !reader.readByteVector(bytes)) return false;
    if (s.sectorLength == 0 || s.sectorLength > FDC177x::kMaxSectorLength) return reader.refuse("controller's sector length", s.sectorLength);
    // An index equal to the length is valid: a finished read leaves it there.
    if (s.index > s.sectorLength) return reader.refuse("controller's data index", s.index);
    if (count > FDC177x::kMaxSectorLength || bytes.size() != count) return reader.refuse("controller's buffer length", count);
    if (s.type > 4) return reader.refuse("controller's command type", s.type);
    // A countdown the chip could never have set would run for ever (or below zero).
    if (countdown > uint32_t(FDC177x::kSearchCycles)) return reader.refuse("controller's countdown", countdown);
    s.countdown = int32_t(countdown);
    s.stepDirection = 1;
    if (version >= 2) {
        uint8_t direction = 0;
        if (!reader.readU8(direction)) return false;
        if (direction > 1) return reader.refuse("controller's step direction", direction);
        s.stepDirection = direction != 0 ? int8_t(1) : int8_t(-1);
    }
    // The copy began as the live chip's state, so bytes past count are zeroed to keep its old
    // sector data out.
    std::fill(std::begin(s.buffer), std::end(s.buffer), uint8_t{0});
    std::copy(bytes.begin(), bytes.end(), s.buffer);
    // The status bit is rebuilt from drq, so the two agree whatever the payload held.
    s.status = s.drq ? uint8_t(s.status | FDC177x::kDrq) : uint8_t(s.status & ~FDC177x::kDrq);
    return true;
}

}  // namespace

FdcRegisterView FDC177x::registerView() const {
    FdcRegisterView view;
    view.status = &status;
    view.command = &command;
    view.track = &track;
    view.sector = &sector;
    view.data = &data;
    view.drq = &drq;
    view.intrq = &intrq;
    view.sectorLength = &sectorLength;
    view.dataIndex = &index;
    view.transferActive = &reading;
    view.writeMode = &writing;
    view.busyCountdown = &countdown;
    return view;
}

void FDC177x::reset() {
    status = command = track = sector = data = type = 0;
    index = 0;
    reading = writing = drq = intrq = false;
    countdown = 0;
    // A different length chosen by the owner is lost here and has to be set again after a reset.
    sectorLength = 256;
    stepDirection = 1;
}

// Types follow the value ranges: 0xD8 gives 4, while 0xC0 and 0xF0 both give 3.
uint8_t FDC177x::commandType(uint8_t value) {
    if (value < 0x80) return 1;
    if (value < 0xC0) return 2;
    if (value < 0xD0) return 3;
    if (value < 0xE0) return 4;
    return 3;
}

void FDC177x::setDrq(bool on) {
    drq = on;
    status = on ? uint8_t(status | kDrq) : uint8_t(status & ~kDrq);
}

void FDC177x::setBusy(bool on) { status = on ? uint8_t(status | kBusy) : uint8_t(status & ~kBusy); }

uint8_t FDC177x::readRegister(uint8_t number) {
    switch (number & 3) {
    case 0:
        // Reading the status acknowledges the interrupt; the status bits themselves stay.
        intrq = false;
        return status;
    case 1: return track;
    case 2: return sector;
    default: return readData();
    }
}

void FDC177x::writeRegister(uint8_t number, uint8_t value) {
    switch (number & 3) {
    case 0:
        command = value;
        // execute() switches on type, so it has to be stored first.
        type = commandType(value);
        execute();
        return;
    case 1: track = value; return;
    case 2: sector = value; return;
    default: writeData(value); return;
    }
}

// Restore and Seek set the track register; Step ($20/$30), Step-in ($40/$50) and Step-out ($60/$70)
// carry their step into it only with the update flag (bit 4), as the data sheet has it. A plain
// Step goes the way the last one went.
void FDC177x::stepTrackRegister(uint8_t group) {
    switch (group) {
    case 0x00:
        stepDirection = -1;
        track = 0;
        return;
    case 0x10:
        // A seek also sets the direction for a later plain Step: from track 10 with 5 in data it
        // becomes -1, and an equal track counts as inwards.
        stepDirection = data >= track ? 1 : -1;
        track = data;
        return;
    case 0x40:
    case 0x50: stepDirection = 1; break;
    case 0x60:
    case 0x70: stepDirection = -1; break;
    default: break;
    }
    // With track at 17, 0x50 makes it 18 and 0x40 leaves it at 17, though both set the direction.
    // At track 0 an outward step stays at 0 instead of wrapping to 255.
    if ((group & 0x10) == 0) return;
    if (stepDirection > 0) {
        ++track;
    } else if (track != 0) {
        --track;
    }
}

void FDC177x::execute() {
    const uint8_t before = status;
    // Bit 7 survives a new command; the error, DRQ and track 0 bits of the previous one are
    // cleared.
    status = uint8_t((status & 0x81) | kBusy);
    reading = writing = drq = intrq = false;
    countdown = 0;
    const uint8_t group = command & 0xF0;
    switch (type) {
    case 1:
        stepTrackRegister(group);
        countdown = kTypeOneCycles;
        return;
    case 2:
        if (group == 0x80) {
            if (host == nullptr) {
                status = uint8_t((before & 0x80) | kRecordNotFound);
                intrq = true;
                countdown = 1;
            } else if (host->readSector(track, sector, buffer, sectorLength)) {
                // The sector is already in buffer, but readData() gives out none of it until the
                // countdown raises drq.
                countdown = kSearchCycles;
                index = 0;
                reading = true;
            } else {
                intrq = true;
                status = uint8_t((status & ~kBusy) | kRecordNotFound);
                countdown = 1;
            }
            return;
        }
        if (group == 0xA0) {
            index = 0;
            writing = true;
        }
        countdown = kSearchCycles;
        return;
    case 3:
        countdown = kSearchCycles;
        return;
    default:
        // The countdown and transfer flags were cleared above, so the interrupted command can no
        // longer complete; busy drops and INTRQ rises at once.
        status = uint8_t(before & 0x80);
        intrq = true;
        return;
    }
}

// Outside an active sector read, or before DRQ, this just returns the data register. Otherwise it
// takes the next byte and raises DRQ again while more remain. With a length of 512, the byte at
// index 511 moves index to 512, which ends the command with busy clear and INTRQ set.
uint8_t FDC177x::readData() {
    if (!((command & 0xF0) == 0x80 && type == 2 && reading && drq)) return data;
    uint8_t value = 0xFF;
    if (index < sectorLength) {
        value = buffer[index];
        data = value;
        ++index;
        drq = false;
        status &= uint8_t(~kDrq);
        if (index < sectorLength) {
            drq = true;
            status |= kDrq;
        }
    }
    if (index >= sectorLength) {
        reading = false;
        status &= 0xFC;
        intrq = true;
    }
    return value;
}

// Outside a sector write the value only lands in the data register, where Seek finds its target
// track. During one it fills buffer, and the byte that brings index to sectorLength commits the
// sector.
void FDC177x::writeData(uint8_t value) {
    if (!((command & 0xF0) == 0xA0 && type == 2 && writing)) {
        data = value;
        return;
    }
    if (index < sectorLength) buffer[index] = value;
    data = value;
    ++index;
    drq = false;
    status &= uint8_t(~kDrq);
    if (index < sectorLength) {
        drq = true;
        status |= kDrq;
        return;
    }
    commitSector();
}

void FDC177x::commitSector() {
    if (host == nullptr) {
        if (!(status & kWriteProtect)) status |= kRecordNotFound;
    } else if (host->isWriteProtected()) {
        // A protected disk never gets as far as writeSector().
        status |= kWriteProtect;
    } else if (!host->writeSector(track, sector, buffer, sectorLength) && !(status & kWriteProtect)) {
        status |= kRecordNotFound;
    }
    writing = false;
    index = 0;
    // Clears busy and DRQ but keeps the error bits just set.
    status &= 0xFC;
    drq = false;
    intrq = true;
}

void FDC177x::countdownEnded() {
    switch (type) {
    case 2:
        if (reading) {
            drq = true;
            status |= kDrq;
            // Shows the first byte in data without advancing index, so readData() still delivers
            // it; the clamp keeps the access inside buffer.
            data = buffer[std::min<uint16_t>(index, kMaxSectorLength - 1)];
            return;
        }
        if (writing) {
            drq = true;
            status |= kDrq;
            return;
        }
        [[fallthrough]];
    case 3:
        status &= 0xFC;
        drq = false;
        intrq = true;
        return;
    case 1:
        intrq = true;
        // 0xFA clears busy and the old track 0 bit, which is then set from the track register.
        status = uint8_t((status & 0xFA) | (track == 0 ? kTrack0 : 0));
        return;
    default:
        return;
    }
}

void FDC177x::saveState(StateWriter& writer) const {
    writer.writeU32(kPayloadVersion);
    for (uint8_t field : {status, command, track, sector, data, type}) writer.writeU8(field);
    writer.writeU16(sectorLength);
    writer.writeU16(index);
    for (bool flag : {reading, writing, drq, intrq}) writer.writeBool(flag);
    writer.writeU32(uint32_t(countdown));
    // The clamp keeps the copy below within buffer. The count is written apart from the byte
    // vector, and loading refuses a payload where they differ.
    const uint16_t count = std::min(sectorLength, kMaxSectorLength);
    writer.writeU32(count);
    writer.writeByteVector(std::vector<uint8_t>(buffer, buffer + count));
    writer.writeU8(stepDirection > 0 ? 1 : 0);
}

bool FDC177x::loadState(StateReader& reader) {
    FDC177xState loaded = *this;
    if (!readPayload(reader, loaded)) return false;
    // Assigning through the base replaces only the saved state, so the host pointer is kept.
    static_cast<FDC177xState&>(*this) = loaded;
    return true;
}
