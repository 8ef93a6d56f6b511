/*
 * Models an ATA interface with up to two block devices behind an 8-bit bus. A 16-bit word travels
 * through two latches: the program fills them at $DE30 and $DE31, and a write to $DE20 plus a
 * register number then stores them, the value of that write being ignored. A write to the command
 * register starts executeCommand(), which ends idle, aborts, or opens a transfer through the
 * one-sector buffer. Data register accesses move bufferPos, and at the buffer's end
 * nextReadSector() or commitWriteSector() carries on with the next sector or finishes.
 */
#include "cartridge/IDE64ATAController.h"

#include <algorithm>

#include "cartridge/IDE64BlockDevice.h"
#include "cartridge/IDE64IdentifyBlock.h"

namespace {
constexpr uint16_t kBase = 0xDE20;
constexpr uint16_t kLatchLow = 0xDE30;
constexpr uint16_t kLatchHigh = 0xDE31;
constexpr int kFeatures = 1;
constexpr int kSectorCount = 2;
constexpr int kSectorNumber = 3;
constexpr int kCylinderLow = 4;
constexpr int kCylinderHigh = 5;
constexpr int kDriveHead = 6;
constexpr int kCommand = 7;
constexpr int kDeviceControl = 14;
// Cannot be mistaken for a real address: the 28 bits of LBA mode end at 0x0FFFFFFF, and cylinder,
// head and sector values stay below that too.
constexpr uint32_t kInvalidLba = 0xFFFFFFFF;
}  // namespace

IDE64ATAController::IDE64ATAController() { buffer.fill(0xFF); }

// The pointer is kept as given and not freed here, so the device must outlive its use. An index
// other than 0 or 1 is ignored.
void IDE64ATAController::attachDevice(int index, IDE64BlockDevice* device) {
    if (index == 0 || index == 1) devices[static_cast<size_t>(index)] = device;
}

bool IDE64ATAController::usable(const IDE64BlockDevice* device) const {
    return device != nullptr && device->isValid();
}

IDE64BlockDevice* IDE64ATAController::selectedDevice() const {
    // Bit 4 of the drive/head register picks the device; the result may be null, so callers pass
    // it through usable().
    return devices[(taskFile[kDriveHead] >> 4) & 1];
}

// Looks at device 0 alone because both kinds of reset put 0xA0 in the drive/head register, whose
// bit 4 is clear.
uint8_t IDE64ATAController::readyStatus() const { return usable(devices[0]) ? 0x50 : 0x00; }

void IDE64ATAController::restoreTaskDefaults() {
    taskFile[kSectorCount] = 1;
    taskFile[kSectorNumber] = 1;
    taskFile[kCylinderLow] = 0;
    taskFile[kCylinderHigh] = 0;
    taskFile[kDriveHead] = 0xA0;
    taskFile[kCommand] = 0;
}

void IDE64ATAController::reset() {
    taskFile.fill(0);
    restoreTaskDefaults();
    latchLow = latchHigh = 0;
    lastRegister = 0;
    goIdle(0, 0x01);
    translationCylinders = 0;
    // This geometry lets cylinder/head/sector addressing work before a program sends command 0x91.
    // A reset through the device control register leaves the geometry as it is.
    translationHeads = 16;
    translationSectors = 63;
    seekCylinder = 0;
    seekHead = 0;
    status = readyStatus();
    buffer.fill(0xFF);
}

void IDE64ATAController::goIdle(uint8_t idleStatus, uint8_t idleError) {
    currentDevice = nullptr;
    phase = kIdle;
    direction = 0;
    bufferPos = bufferEnd = 0;
    currentLba = 0;
    sectorsRemaining = 0;
    status = idleStatus;
    error = idleError;
}

// The buffer must already hold the sector to read, or be cleared for the one to write. Status 0x58
// is 0x50 plus bit 3, the ATA data request bit.
void IDE64ATAController::startTransfer(uint8_t newPhase, uint8_t newDirection) {
    bufferPos = 0;
    bufferEnd = kBufferSize;
    phase = newPhase;
    direction = newDirection;
    status = 0x58;
    error = 0;
}

int IDE64ATAController::readRegister(uint16_t address) {
    if (address == kLatchLow) return latchLow;
    if (address == kLatchHigh) {
        const uint8_t value = latchHigh;
        // Reading the high latch is what moves on to the next word, and only if the data register
        // was the last one addressed. A program therefore reads $DE20 first and $DE31 second; the
        // 256th pair brings bufferPos to 512 and ends the sector.
        if (lastRegister == 0 && direction == 1 && bufferPos + 1 < bufferEnd) {
            bufferPos = static_cast<uint16_t>(bufferPos + 2);
            if (bufferPos >= bufferEnd) nextReadSector();
        }
        return value;
    }
    if (address < kBase || address > kLatchHigh) return -1;
    const int index = address - kBase;
    lastRegister = static_cast<uint8_t>(index);
    if (index == 0) {
        // Loads both latches but leaves bufferPos alone, so reading the low byte again gives the
        // same word.
        if (direction == 1 && bufferPos + 1 < bufferEnd) {
            latchLow = buffer[bufferPos];
            latchHigh = buffer[bufferPos + 1u];
            return latchLow;
        }
        return latchLow;
    }
    // Registers 1, 7 and 14 read back differently from what was written: the error for the first,
    // the status for the other two.
    uint8_t value = taskFile[static_cast<size_t>(index)];
    if (index == kFeatures) value = error;
    if (index == kCommand || index == kDeviceControl) value = status;
    latchLow = value;
    return value;
}

void IDE64ATAController::writeRegister(uint16_t address, uint8_t value) {
    if (address == kLatchLow) {
        latchLow = value;
        return;
    }
    if (address == kLatchHigh) {
        latchHigh = value;
        return;
    }
    if (address < kBase || address > kLatchHigh) return;
    const int index = address - kBase;
    lastRegister = static_cast<uint8_t>(index);
    switch (index) {
        case 0:
            // Unlike a read, a write moves on at the data register itself, so both latches must be
            // filled beforehand. The word that brings bufferPos to 512 commits the sector.
            if (phase == kWriting && direction == 2 && bufferPos + 1 < bufferEnd) {
                buffer[bufferPos] = latchLow;
                buffer[bufferPos + 1u] = latchHigh;
                bufferPos = static_cast<uint16_t>(bufferPos + 2);
                if (bufferPos >= bufferEnd) commitWriteSector();
            }
            return;
        case kFeatures:
        case kSectorCount:
        case kSectorNumber:
        case kCylinderLow:
        case kCylinderHigh:
        case 15:
            taskFile[static_cast<size_t>(index)] = latchLow;
            return;
        case kDriveHead:
            taskFile[kDriveHead] = latchLow;
            status = usable(selectedDevice()) ? 0x50 : 0x00;
            // A transfer under way loses its device, so its next sector load or commit finds none
            // usable and aborts.
            currentDevice = nullptr;
            return;
        case kCommand:
            taskFile[kCommand] = latchLow;
            executeCommand();
            return;
        case kDeviceControl:
            writeDeviceControl(latchLow);
            return;
        default:
            return;
    }
}

void IDE64ATAController::writeDeviceControl(uint8_t value) {
    // Read before the register is overwritten, because the reset completes only when bit 2 goes
    // from set to clear. While it is set the status is 0x80, busy; a write with the bit clear
    // before and after just stores the value.
    const bool wasHeld = (taskFile[kDeviceControl] & 0x04) != 0;
    taskFile[kDeviceControl] = value;
    if ((value & 0x04) != 0) {
        goIdle(0x80, 0x00);
        return;
    }
    if (!wasHeld) return;
    latchLow = latchHigh = 0;
    restoreTaskDefaults();
    goIdle(readyStatus(), 0x01);
}

// Bit 6 of the drive/head register selects LBA mode, where the registers are simply joined.
// Otherwise sectors count from 1: with 16 heads and 63 sectors, cylinder 1, head 2, sector 3 is
// (16 + 2) * 63 + 3 - 1 = 1136. A sector or head outside the geometry gives kInvalidLba.
uint32_t IDE64ATAController::computeLba() const {
    const uint32_t sector = taskFile[kSectorNumber];
    const uint32_t head = taskFile[kDriveHead] & 0x0F;
    if ((taskFile[kDriveHead] & 0x40) != 0) {
        return sector + taskFile[kCylinderLow] * 256u + taskFile[kCylinderHigh] * 65536u + head * 16777216u;
    }
    if (sector == 0 || translationHeads == 0 || translationSectors == 0 || translationSectors < sector ||
        head >= translationHeads) {
        return kInvalidLba;
    }
    const uint32_t cylinder = taskFile[kCylinderHigh] * 256u + taskFile[kCylinderLow];
    return (cylinder * translationHeads + head) * translationSectors + sector - 1;
}

uint32_t IDE64ATAController::requestedCount() const {
    // A count of zero asks for 256 sectors, as the register holds only 8 bits.
    return taskFile[kSectorCount] == 0 ? 256u : taskFile[kSectorCount];
}

void IDE64ATAController::executeCommand() {
    switch (taskFile[kCommand]) {
        case 0x10:
            seekCylinder = 0;
            seekHead = 0;
            goIdle();
            return;
        case 0x20: commandRead(); return;
        case 0x30: commandWrite(); return;
        case 0x70:
            seekCylinder = static_cast<uint16_t>(taskFile[kCylinderHigh] * 256u + taskFile[kCylinderLow]);
            seekHead = taskFile[kDriveHead] & 0x0F;
            goIdle();
            return;
        case 0x91: commandInitialize(); return;
        case 0xE7: {
            IDE64BlockDevice* device = selectedDevice();
            if (!usable(device) || !device->flush()) {
                abort();
                return;
            }
            goIdle();
            return;
        }
        case 0xEC: commandIdentify(); return;
        default: abort(); return;
    }
}

void IDE64ATAController::commandRead() {
    currentDevice = selectedDevice();
    if (!usable(currentDevice)) {
        abort();
        return;
    }
    currentLba = computeLba();
    const uint32_t count = requestedCount();
    if (!currentDevice->readSector(currentLba, buffer.data(), kBufferSize)) {
        abort();
        return;
    }
    // The first sector is already in the buffer, so this counts the ones still to load: 255 for a
    // full request of 256. In a write it also includes the sector being filled.
    sectorsRemaining = static_cast<uint16_t>(count - 1);
    startTransfer(kReading, 1);
}

void IDE64ATAController::commandWrite() {
    currentDevice = selectedDevice();
    if (!usable(currentDevice) || currentDevice->isReadOnly()) {
        abort();
        return;
    }
    // Nothing is written yet, so a bad address shows only when the first full buffer is committed.
    currentLba = computeLba();
    sectorsRemaining = static_cast<uint16_t>(requestedCount());
    buffer.fill(0);
    startTransfer(kWriting, 2);
}

void IDE64ATAController::commandInitialize() {
    IDE64BlockDevice* device = selectedDevice();
    // Refusing zero sectors per track also keeps the division below from dividing by zero.
    if (!usable(device) || taskFile[kSectorCount] == 0) {
        abort();
        return;
    }
    translationSectors = taskFile[kSectorCount];
    // The register holds the highest head number, so 0xAF gives 16 heads. With 63 sectors a device
    // of 20160 sectors then has 20160 / 1008 = 20 cylinders.
    translationHeads = static_cast<uint8_t>((taskFile[kDriveHead] & 0x0F) + 1);
    const uint32_t cylinders = device->sectorCount() / (static_cast<uint32_t>(translationHeads) * translationSectors);
    translationCylinders = static_cast<uint16_t>(cylinders & 0xFFFF);
    if (translationCylinders == 0) translationCylinders = 1;
    goIdle();
}

void IDE64ATAController::commandIdentify() {
    currentDevice = selectedDevice();
    if (!usable(currentDevice)) {
        abort();
        return;
    }
    buildIdentify();
    // One block and no more: at the buffer's end nextReadSector() goes idle.
    sectorsRemaining = 0;
    startTransfer(kIdentify, 1);
}

// Called when the buffer has been read out. The remaining count drops only after the next sector
// has loaded.
void IDE64ATAController::nextReadSector() {
    if (phase != kReading || sectorsRemaining == 0) {
        goIdle();
        return;
    }
    ++currentLba;
    if (!usable(currentDevice) || !currentDevice->readSector(currentLba, buffer.data(), kBufferSize)) {
        abort();
        return;
    }
    --sectorsRemaining;
    startTransfer(kReading, 1);
}

void IDE64ATAController::commitWriteSector() {
    if (phase != kWriting) {
        goIdle();
        return;
    }
    if (!usable(currentDevice) || currentDevice->isReadOnly() ||
        !currentDevice->writeSector(currentLba, buffer.data(), kBufferSize)) {
        abort();
        return;
    }
    // The test for zero comes first so that a restored state with no sectors left cannot wrap the
    // counter to 65535. For a count of 2, the first commit leaves 1 and moves to the next address,
    // the second goes idle.
    if (sectorsRemaining == 0 || --sectorsRemaining == 0) {
        goIdle();
        return;
    }
    ++currentLba;
    buffer.fill(0);
    startTransfer(kWriting, 2);
}

void IDE64ATAController::buildIdentify() {
    error = 0;
    // Needs a usable currentDevice, which commandIdentify() has checked.
    IDE64IdentifyBlock::fill(currentDevice->describe(), buffer);
}

void IDE64ATAController::saveState(StateWriter& writer) const {
    writer.writeU8(status);
    writer.writeU8(error);
    writer.writeU16(bufferPos);
    writer.writeU16(bufferEnd);
    writer.writeU32(currentLba);
    writer.writeU16(sectorsRemaining);
    writer.writeU8(latchLow);
    writer.writeU8(latchHigh);
    writer.writeU8(phase);
    writer.writeU8(direction);
    writer.writeBytes(taskFile.data(), taskFile.size());
    writer.writeBytes(buffer.data(), buffer.size());
}

bool IDE64ATAController::loadState(StateReader& reader) {
    uint8_t newStatus = 0, newError = 0, newLatchLow = 0, newLatchHigh = 0, newPhase = 0, newDirection = 0;
    uint16_t newPos = 0, newEnd = 0, newRemaining = 0;
    uint32_t newLba = 0;
    std::array<uint8_t, 16> newTaskFile{};
    std::array<uint8_t, kBufferSize> newBuffer{};
    const bool read = reader.readU8(newStatus) && reader.readU8(newError) && reader.readU16(newPos) &&
                      reader.readU16(newEnd) && reader.readU32(newLba) && reader.readU16(newRemaining) &&
                      reader.readU8(newLatchLow) && reader.readU8(newLatchHigh) && reader.readU8(newPhase) &&
                      reader.readU8(newDirection) && reader.readBytes(newTaskFile.data(), newTaskFile.size()) &&
                      reader.readBytes(newBuffer.data(), newBuffer.size());
    if (!read) return false;
    // The data register indexes the 512-byte buffer with these; anything else would read past it.
    if (newEnd > kBufferSize) return reader.refuse("ATA buffer end", newEnd);
    // Equal values are allowed: goIdle() leaves both at 0.
    if (newPos > newEnd) return reader.refuse("ATA buffer position", newPos);
    if (newPhase > kWriting) return reader.refuse("ATA phase", newPhase);
    if (newDirection > 2) return reader.refuse("ATA transfer direction", newDirection);
    status = newStatus;
    error = newError;
    bufferPos = newPos;
    bufferEnd = newEnd;
    currentLba = newLba;
    sectorsRemaining = newRemaining;
    latchLow = newLatchLow;
    latchHigh = newLatchHigh;
    phase = newPhase;
    direction = newDirection;
    taskFile = newTaskFile;
    buffer = newBuffer;
    // The device pointer is not part of the state. For a transfer in progress it is found again
    // from the restored drive/head register, so taskFile must be set first and the devices
    // attached before loading. If that device is unusable the transfer is aborted, but the load
    // still succeeds.
    currentDevice = nullptr;
    if (phase != kIdle) {
        currentDevice = selectedDevice();
        if (!usable(currentDevice)) abort();
    }
    return true;
}
