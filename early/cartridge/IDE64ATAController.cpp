/*
 * Runs ATA read, write and identify commands for up to two drives through one sector buffer. The
 * host sets count, address and drive in the task file, and a write to $DE27 starts execute(),
 * which fills the buffer or opens it for the host. Data then moves in byte pairs through $DE30 and
 * $DE31. When the buffer is used up, nextSector() or sectorWritten() continues or ends the
 * transfer. The phase and direction decide what the data port does, and endTransfer() returns
 * everything to idle.
 */
#include "cartridge/IDE64ATAController.h"

#include "cartridge/IDE64BlockDevice.h"
#include "cartridge/IDE64IdentifyBlock.h"

namespace {
constexpr uint8_t kSectorCount = 2;
constexpr uint8_t kLba0 = 3, kLba1 = 4, kLba2 = 5, kDeviceHead = 6;
}  // namespace

void IDE64ATAController::attachDevice(int index, IDE64BlockDevice* device) {
    if (index == 0 || index == 1) devices[static_cast<size_t>(index)] = device;
}

void IDE64ATAController::reset() {
    taskFile.fill(0);
    latch30 = latch31 = 0;
    endTransfer();
    buffer.fill(0xFF);
}

IDE64BlockDevice* IDE64ATAController::selectedDevice() const {
    // Bit 4 of the device/head register picks the drive: $E0 selects 0, $F0 selects 1. The result
    // can be null, so callers pass it through usable().
    return devices[(taskFile[kDeviceHead] >> 4) & 1];
}

bool IDE64ATAController::usable(const IDE64BlockDevice* device) { return device != nullptr && device->isValid(); }

void IDE64ATAController::endTransfer() {
    currentDevice = nullptr;
    lba = 0;
    position = size = remaining = 0;
    phase = kIdle;
    direction = kNone;
    status = kReady;
    error = 0;
}

void IDE64ATAController::abort() {
    // Must come first: it sets a ready status and clears the error, which the next lines then
    // replace.
    endTransfer();
    status = kError;
    error = 0x04;  // command aborted
}

// Leaves currentDevice, lba and remaining alone, so a transfer of several sectors can call it
// again for each buffer.
void IDE64ATAController::beginBuffer(uint8_t newPhase, uint8_t newDirection) {
    phase = newPhase;
    direction = newDirection;
    position = 0;
    size = kBufferSize;
    status = kDataRequest;
    error = 0;
}

uint32_t IDE64ATAController::requestedLba() const {
    // A 28-bit sector number, lowest byte first, with the low nibble of device/head on top: $10,
    // $02, $00, $E0 gives $0000210, sector 528.
    return uint32_t{taskFile[kLba0]} | uint32_t{taskFile[kLba1]} << 8 | uint32_t{taskFile[kLba2]} << 16 |
           uint32_t{taskFile[kDeviceHead] & 0x0Fu} << 24;
}

int IDE64ATAController::readRegister(uint16_t address) {
    switch (address) {
    case 0xDE21: return error;
    case 0xDE27:
    case 0xDE2E: return status;
    case 0xDE30:
        // Reading the low byte does not move the position; only $DE31 steps to the next pair.
        // Outside a transfer to the host, both ports return the last byte written to them.
        return direction == kToHost && position + 1 < size ? buffer[position] : latch30;
    case 0xDE31: {
        if (direction != kToHost || position + 1 >= size) return latch31;
        // Taken before nextSector(), which may load the next sector over this buffer.
        const uint8_t value = buffer[position + 1u];
        position = static_cast<uint16_t>(position + 2);
        if (position >= size) nextSector();
        return value;
    }
    default: return taskFile[address & 0x0F];
    }
}

void IDE64ATAController::writeRegister(uint16_t address, uint8_t value) {
    const bool filling = phase == kWriting && direction == kFromHost;
    switch (address) {
    case 0xDE20:
    case 0xDE28:
    case 0xDE29:
    case 0xDE2A:
    case 0xDE2B:
    case 0xDE2C:
    case 0xDE2D: return;
    case 0xDE27:
        taskFile[7] = value;
        execute(value);
        return;
    case 0xDE30:
        latch30 = value;
        // The byte waits at the current position, and the $DE31 write completes the pair and
        // advances.
        if (filling && position < size) buffer[position] = value;
        return;
    case 0xDE31:
        latch31 = value;
        if (!filling || position + 1 >= size) return;
        buffer[position + 1u] = value;
        position = static_cast<uint16_t>(position + 2);
        if (position >= size) sectorWritten();
        return;
    default: taskFile[address & 0x0F] = value; return;
    }
}

void IDE64ATAController::execute(uint8_t command) {
    IDE64BlockDevice* device = selectedDevice();
    // Only read ($20), write ($30) and identify ($EC) are carried out. A write to a read-only
    // drive is refused here, before the host sends data.
    if (!usable(device) || (command != 0x20 && command != 0x30 && command != 0xEC) ||
        (command == 0x30 && device->isReadOnly())) {
        abort();
        return;
    }
    currentDevice = device;
    if (command == 0xEC) {
        IDE64IdentifyBlock::fill(device->describe(), buffer);
        remaining = 0;
        beginBuffer(kIdentify, kToHost);
        return;
    }
    lba = requestedLba();
    remaining = taskFile[kSectorCount] != 0 ? taskFile[kSectorCount] : 1;
    if (command == 0x30) {
        beginBuffer(kWriting, kFromHost);
        buffer.fill(0);
        return;
    }
    if (!device->readSector(lba, buffer.data(), kBufferSize)) {
        abort();
        return;
    }
    // While reading, remaining counts the sectors not yet loaded. A read of 3 leaves 2 here, then
    // nextSector() brings it to 1 and 0, and its next call ends the transfer.
    --remaining;
    beginBuffer(kReading, kToHost);
}

// After the host has taken a whole buffer.
void IDE64ATAController::nextSector() {
    // Identify data is a single buffer, so it ends here whatever remaining holds.
    if (phase != kReading || remaining == 0) {
        endTransfer();
        return;
    }
    ++lba;
    // The drive is tested again for each sector, as it may have become unusable since the command
    // began.
    if (!usable(currentDevice) || !currentDevice->readSector(lba, buffer.data(), kBufferSize)) {
        abort();
        return;
    }
    --remaining;
    beginBuffer(kReading, kToHost);
}

// After the host has filled a whole buffer.
void IDE64ATAController::sectorWritten() {
    if (!usable(currentDevice) || !currentDevice->writeSector(lba, buffer.data(), kBufferSize)) {
        abort();
        return;
    }
    // While writing, remaining still includes the sector just stored, so 1 means it was the last.
    if (remaining <= 1) {
        endTransfer();
        return;
    }
    --remaining;
    ++lba;
    buffer.fill(0);
    beginBuffer(kWriting, kFromHost);
}

// loadState() reads the fields in this same order, so a change to one needs the same change in the
// other.
void IDE64ATAController::saveState(StateWriter& writer) const {
    writer.writeU8(status);
    writer.writeU8(error);
    writer.writeU16(position);
    writer.writeU16(size);
    writer.writeU32(lba);
    writer.writeU16(remaining);
    writer.writeU8(latch30);
    writer.writeU8(latch31);
    writer.writeU8(phase);
    writer.writeU8(direction);
    writer.writeBytes(taskFile.data(), taskFile.size());
    writer.writeBytes(buffer.data(), buffer.size());
}

bool IDE64ATAController::loadState(StateReader& reader) {
    const bool read = reader.readU8(status) && reader.readU8(error) && reader.readU16(position) &&
                      reader.readU16(size) && reader.readU32(lba) && reader.readU16(remaining) &&
                      reader.readU8(latch30) && reader.readU8(latch31) && reader.readU8(phase) &&
                      reader.readU8(direction) && reader.readBytes(taskFile.data(), taskFile.size()) &&
                      reader.readBytes(buffer.data(), buffer.size());
    if (!read) return false;
    // The data port indexes the buffer with these: anything the buffer cannot hold is refused.
    if (size > kBufferSize) return reader.refuse("ATA buffer end", size);
    // A position equal to the size is accepted: an idle controller has both at 0.
    if (position > size) return reader.refuse("ATA buffer position", position);
    if (phase > kWriting) return reader.refuse("ATA phase", phase);
    if (direction > kFromHost) return reader.refuse("ATA transfer direction", direction);
    if (phase == kIdle) {
        currentDevice = nullptr;
        return true;
    }
    // The device pointer is not in the state; it is found again from the loaded device/head
    // register, so drives must be attached before loading.
    currentDevice = selectedDevice();
    // With no usable drive the transfer becomes an aborted command, and the load itself still
    // succeeds.
    if (!usable(currentDevice)) abort();
    return true;
}
