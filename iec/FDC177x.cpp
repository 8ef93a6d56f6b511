/*
 * Carries out disk controller commands a whole sector at a time, paced by one countdown. A command
 * write sets up the transfer flags and the countdown; when tick() brings that to 0,
 * countdownEnded() either raises DRQ for a byte or ends the command. Access to the data register
 * then drops DRQ and starts the next wait, so a transfer alternates between the two until its last
 * byte. Sector bytes pass through one buffer, which the host fills before a read and takes after a
 * write. Saving and loading work on the same state, with the transfer phase worked out again on
 * load.
 */
#include "iec/FDC177x.h"

#include <algorithm>
#include <vector>

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/FloppyControllerHost.h"

namespace {

// Takes the fields in exactly the order saveState() writes them. The caller passes a copy of the
// state, so a return half way through leaves the running controller untouched.
bool readPayload(StateReader& reader, FDC177xState& s) {
    uint32_t version = 0;
    // Version 1 payloads lack the step direction; they step inwards until a directed command.
    if (!reader.readU32(version) || version < 1 || version > FDC177x::kPayloadVersion) return false;
    for (uint8_t* field : {&s.status, &s.command, &s.track, &s.sector, &s.data, &s.activeType}) {
        if (!reader.readU8(*field)) return false;
    }
    if (!reader.readU16(s.sectorLength) || !reader.readU16(s.dataIndex)) return false;
    for (bool* flag : {&s.transferActive, &s.writeMode, &s.drq, &s.intrq}) {
        if (!reader.readBool(*flag)) return false;
    }
    uint32_t count = 0;
    std::vector<uint8_t> bytes;
    if (!reader.readI32(s.busyCountdown) || !reader.readU32(count) || !reader.readByteVector(bytes)) return false;
    // These limits keep later indexing inside the 1024-byte buffer. A data index equal to the
    // sector length is allowed, because a read stands there after its last byte, while the end of
    // the command is still due.
    if (s.sectorLength == 0 || s.sectorLength > FDC177x::kMaxSectorLength) return reader.refuse("controller's sector length", s.sectorLength);
    if (s.dataIndex > s.sectorLength) return reader.refuse("controller's data index", s.dataIndex);
    if (count > FDC177x::kMaxSectorLength || bytes.size() != count) return reader.refuse("controller's buffer length", count);
    if (s.activeType > 4) return reader.refuse("controller's command type", s.activeType);
    // The longest wait the controller counts down is a sector's search.
    if (s.busyCountdown < 0 || s.busyCountdown > FDC177x::kSearchCycles) return reader.refuse("controller's countdown", s.busyCountdown);
    s.stepDirection = 1;
    if (version >= 2) {
        uint8_t direction = 0;
        if (!reader.readU8(direction)) return false;
        if (direction > 1) return reader.refuse("controller's step direction", direction);
        s.stepDirection = direction != 0 ? int8_t(1) : int8_t(-1);
    }
    // A payload may hold fewer bytes than the buffer, so the rest is zeroed instead of keeping
    // bytes from before the load.
    std::fill(std::begin(s.buffer), std::end(s.buffer), uint8_t{0});
    std::copy(bytes.begin(), bytes.end(), s.buffer);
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
    view.dataIndex = &dataIndex;
    view.transferActive = &transferActive;
    view.writeMode = &writeMode;
    view.busyCountdown = &busyCountdown;
    return view;
}

// The sector length survives a reset, and so does the host pointer, which lies outside
// FDC177xState. Clearing the countdown is what makes tick() idle again.
void FDC177x::reset() {
    const uint16_t length = sectorLength;
    FDC177xState& state = *this;
    // The buffer keeps its bytes; the registers and the command in flight start over.
    state.status = state.command = state.track = state.sector = state.data = state.activeType = 0;
    state.transferPhase = PhaseNone;
    state.dataIndex = 0;
    state.transferActive = state.writeMode = state.drq = state.intrq = false;
    state.busyCountdown = 0;
    std::fill(std::begin(state.idField), std::end(state.idField), uint8_t{0});
    state.idIndex = 0;
    state.idActive = false;
    state.nextSectorNumber = 1;
    state.stepDirection = 1;
    state.sectorLength = length;
}

// The high four bits decide the type: 0x88 gives 2, 0xC0 gives 3, 0xD0 gives 4, and everything
// below 0x80 is a type 1 head movement.
uint8_t FDC177x::commandType(uint8_t value) {
    switch (value >> 4) {
    case 0x8: case 0x9: case 0xA: case 0xB: return 2;
    case 0xC: case 0xE: case 0xF: return 3;
    case 0xD: return 4;
    default: return 1;
    }
}

// Only the two low address bits count, so the four registers repeat through the address range.
// Reading the status acknowledges INTRQ but leaves DRQ alone, which only a data access or a change
// of command clears.
uint8_t FDC177x::readRegister(uint16_t address) {
    switch (address & 3) {
    case 0:
        intrq = false;
        return status;
    case 1:
        return track;
    case 2:
        return sector;
    default:
        return readData();
    }
}

void FDC177x::writeRegister(uint16_t address, uint8_t value) {
    switch (address & 3) {
    case 0: {
        const uint8_t type = commandType(value);
        // While a command runs, only a type 4 command gets through. Others are dropped before they
        // reach the command register or activeType, on which the running transfer depends.
        if ((status & kBusy) && type != 4) return;
        command = value;
        activeType = type;
        executeCommand(value);
        return;
    }
    case 1:
        track = value;
        return;
    case 2:
        sector = value;
        return;
    default:
        writeData(value);
        return;
    }
}

// A read has side effects only while DRQ is up for a Read Address or a sector read; otherwise it
// just returns the data register. For a 256-byte sector, reads 1 to 255 each start a 32-cycle wait
// for the next byte, and read 256 starts the 16-cycle wait that ends the command.
uint8_t FDC177x::readData() {
    if (activeType == 3 && idActive && drq) {
        if (idIndex > 5) {
            data = 0xFF;
            endCommand();
            return 0xFF;
        }
        const uint8_t index = idIndex++;
        data = idField[index];
        drq = false;
        status &= uint8_t(~kDrq);
        // As the WD177x does: the ID's track number lands in the sector register.
        if (index == 0) sector = data;
        // The sixth ID byte ends the command at once, so INTRQ rises with this read and not after
        // another wait.
        if (index == 5) {
            endCommand();
        } else {
            busyCountdown = kIdByteCycles;
        }
        return data;
    }
    if (activeType == 2 && (command & 0xE0) == 0x80 && transferActive && drq) {
        drq = false;
        status &= uint8_t(~kDrq);
        // Only the index moves here. The next byte enters the data register when countdownEnded()
        // runs, so this read still returns the current one.
        ++dataIndex;
        if (dataIndex < sectorLength) {
            transferPhase = PhaseNextByte;
            busyCountdown = kSectorByteCycles;
        } else {
            transferPhase = PhaseEnding;
            busyCountdown = kEndCycles;
        }
    }
    return data;
}

// A byte joins the sector only when a write command has asked for it with DRQ. Any other write
// just sets the data register, which is how Seek gets its target track.
void FDC177x::writeData(uint8_t value) {
    if (!(activeType == 2 && (command & 0xE0) == 0xA0 && writeMode && drq)) {
        data = value;
        return;
    }
    if (dataIndex < sectorLength) {
        buffer[dataIndex++] = value;
        data = value;
        drq = false;
        status &= uint8_t(~kDrq);
        if (dataIndex < sectorLength) {
            busyCountdown = kSectorByteCycles;
            return;
        }
    }
    finishWrite();
}

// The host receives the sector in one piece after the last byte, at the track and sector the
// registers hold by then. Error bits set here outlast endCommand(), which clears only busy and
// DRQ, so the program can read them after INTRQ.
void FDC177x::finishWrite() {
    if (host == nullptr) {
        if (!(status & kWriteProtect)) status |= kRecordNotFound;
    } else if (host->isWriteProtected()) {
        status |= kWriteProtect;
    } else if (!host->writeSector(track, sector, buffer, sectorLength)) {
        if (!(status & kWriteProtect)) status |= kRecordNotFound;
    }
    endCommand();
}

// Setting activeType to 0 turns later data accesses back into plain register accesses. Status bits
// other than busy and DRQ stay, so callers may set error bits before this call.
void FDC177x::endCommand() {
    status &= uint8_t(~(kBusy | kDrq));
    activeType = 0;
    transferPhase = PhaseNone;
    idActive = false;
    idIndex = 0;
    dataIndex = 0;
    transferActive = false;
    writeMode = false;
    drq = false;
    intrq = true;
    busyCountdown = 0;
}

// Acts on activeType, not on the type of `value`, so activeType must be set first, as
// writeRegister() does. Clearing the flags up front also drops whatever transfer a type 4 command
// interrupts.
void FDC177x::executeCommand(uint8_t value) {
    idActive = false;
    transferActive = false;
    writeMode = false;
    drq = false;
    intrq = false;
    transferPhase = PhaseNone;
    if (activeType == 1) {
        executeTypeOne(value);
        return;
    }
    status = kBusy;
    busyCountdown = 0;
    if (activeType == 2 && (value & 0xE0) == 0x80) {
        // The whole sector is fetched before the search time starts, so later changes to the track
        // or sector register do not affect this read. A failed fetch skips the wait: busy is off
        // and INTRQ is up immediately.
        if (host == nullptr || !host->readSector(track, sector, buffer, sectorLength)) {
            status = kRecordNotFound;
            activeType = 0;
            intrq = true;
            return;
        }
        transferActive = true;
        dataIndex = 0;
        transferPhase = PhaseFirstByte;
        busyCountdown = kSearchCycles;
    } else if (activeType == 2) {
        writeMode = true;
        dataIndex = 0;
        busyCountdown = kSearchCycles;
    } else if (activeType == 3) {
        // Only 0xC0 to 0xCF builds an ID to read. The other type 3 commands transfer nothing and
        // end when the search time is over.
        if ((value & 0xF0) == 0xC0) {
            idIndex = 0;
            idActive = true;
            buildIdField();
        }
        busyCountdown = kSearchCycles;
    } else {
        // With the countdown already at 0, the old command is gone. The low four bits decide on
        // the interrupt: 0xD0 stops silently, 0xD8 raises INTRQ.
        status = 0;
        intrq = (value & 0x0F) != 0;
    }
}

// Restore and Seek set the track register; Step, Step-in and Step-out carry their step into it only
// with the update flag (bit 4), as the data sheet has it. A plain Step goes the way the last one
// went, whether or not that one was counted.
void FDC177x::executeTypeOne(uint8_t value) {
    status = uint8_t(kBusy | (track == 0 ? kTrack0 : 0));
    // The mask drops bit 4, which tells Seek from Restore in the first group and is the update
    // flag in the others. A plain Step (0x20) falls to the default and keeps stepDirection.
    switch (value & 0xE0) {
    case 0x00:
        if (value & 0x10) {
            stepDirection = data >= track ? 1 : -1;
            track = data;
        } else {
            stepDirection = -1;
            track = 0;
        }
        break;
    case 0x40:
        stepDirection = 1;
        break;
    case 0x60:
        stepDirection = -1;
        break;
    default:
        break;
    }
    // The first group is left out because bit 4 means Seek there and the track is already set.
    // From track 17, 0x50 gives 18 and 0x70 gives 16, while 0x40 leaves 17. Stepping out stops at
    // 0.
    if ((value & 0xE0) != 0x00 && (value & 0x10) != 0) {
        if (stepDirection > 0) {
            track = uint8_t(track + 1);
        } else if (track > 0) {
            --track;
        }
    }
    nextSectorNumber = firstSectorNumber();
    status = uint8_t(track == 0 ? kBusy | kTrack0 : kBusy);
    busyCountdown = kTypeOneCycles;
}

uint8_t FDC177x::sizeCode() const {
    if (sectorLength <= 128) return 0;
    if (sectorLength <= 256) return 1;
    if (sectorLength <= 512) return 2;
    return 3;
}

// Lays out track, side, sector, size code and the CRC, high byte first. The CRC also covers the
// three 0xA1 marks and the 0xFE before them, though the program never receives those four bytes.
void FDC177x::buildIdField() {
    idField[0] = track;
    idField[1] = uint8_t(host != nullptr ? host->currentSide() & 1 : 0);
    idField[2] = nextSectorNumber;
    idField[3] = sizeCode();
    const uint8_t framed[8] = {0xA1, 0xA1, 0xA1, 0xFE, idField[0], idField[1], idField[2], idField[3]};
    const uint16_t crc = crc16(framed, sizeof framed);
    idField[4] = uint8_t(crc >> 8);
    idField[5] = uint8_t(crc);
    const uint8_t first = firstSectorNumber();
    // Successive Read Address commands walk through ten sector numbers, as if the disk were
    // turning: 1 to 10 for sectors of 512 bytes or more, 0 to 9 for shorter ones. The second test
    // pulls the number back into range if the first sector number has risen.
    nextSectorNumber = (nextSectorNumber >= first + 9 || nextSectorNumber < first) ? first : uint8_t(nextSectorNumber + 1);
}

// May start a new countdown, which tick() then continues with its leftover cycles. After raising
// DRQ it starts none, so the transfer waits for the program however long that takes.
void FDC177x::countdownEnded() {
    switch (activeType) {
    case 1:
        endCommand();
        // Must follow endCommand(), which leaves the track 0 bit alone. The bit is taken from the
        // track register as it is now, since the program can write that during the wait.
        status = uint8_t((status & ~(0x80 | kTrack0)) | (track == 0 ? kTrack0 : 0));
        return;
    case 2:
        if (transferActive) {
            if (transferPhase == PhaseEnding) {
                endCommand();
            } else if (dataIndex < sectorLength) {
                data = buffer[dataIndex];
                status |= kDrq;
                drq = true;
                transferPhase = PhaseByteWaiting;
            } else {
                transferPhase = PhaseEnding;
                busyCountdown = kEndCycles;
            }
        } else if (writeMode && dataIndex < sectorLength) {
            drq = true;
            status |= kDrq;
        }
        return;
    case 3:
        if (idActive && idIndex <= 5) {
            data = idField[idIndex];
            status |= kBusy | kDrq;
            drq = true;
        } else {
            endCommand();
        }
        return;
    default:
        return;
    }
}

// Each byte enters at the top of the register and is shifted out bit by bit. Passing an earlier
// result as `crc` continues a run; three 0xA1 bytes from the default start give 0xCDB4.
uint16_t FDC177x::crc16(const uint8_t* bytes, size_t count, uint16_t crc) {
    for (size_t i = 0; i < count; ++i) {
        crc = uint16_t(crc ^ (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit) crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// The order and widths are the format that readPayload() expects, so a change here needs one there
// and a new payload version.
void FDC177x::saveState(StateWriter& writer) const {
    writer.writeU32(kPayloadVersion);
    for (uint8_t field : {status, command, track, sector, data, activeType}) writer.writeU8(field);
    writer.writeU16(sectorLength);
    writer.writeU16(dataIndex);
    for (bool flag : {transferActive, writeMode, drq, intrq}) writer.writeBool(flag);
    writer.writeI32(busyCountdown);
    const uint32_t count = std::min<uint32_t>(sectorLength, kMaxSectorLength);
    writer.writeU32(count);
    writer.writeByteVector(std::vector<uint8_t>(buffer, buffer + count));
    writer.writeU8(stepDirection > 0 ? 1 : 0);
}

bool FDC177x::loadState(StateReader& reader) {
    FDC177xState loaded = *this;
    if (!readPayload(reader, loaded)) return false;
    // The DRQ bit and the drq flag are stored separately; the flag wins, so the two agree after a
    // load.
    loaded.status = uint8_t((loaded.status & ~kDrq) | (loaded.drq ? kDrq : 0));
    // The phase is not saved: it follows from where the transfer stood.
    if (!loaded.transferActive) {
        loaded.transferPhase = PhaseNone;
    } else if (loaded.drq) {
        loaded.transferPhase = PhaseByteWaiting;
    } else {
        // A read still in its first search comes back as PhaseNextByte. That makes no difference,
        // because countdownEnded() singles out only PhaseEnding.
        loaded.transferPhase = loaded.dataIndex >= loaded.sectorLength ? PhaseEnding : PhaseNextByte;
    }
    // The ID of a Read Address is not saved either: a restored one ends at its next step.
    loaded.idActive = false;
    loaded.idIndex = 0;
    // Assigning just the base part applies the state in one step and keeps this controller's own
    // host pointer.
    static_cast<FDC177xState&>(*this) = loaded;
    return true;
}
