#include "iec/D1581.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/CBMImage.h"
#include "iec/DiskFactory.h"

D1581::D1581(int device, const std::string& romPath) : DriveBase(device, "D158") {
    map.attach(this);
    map.processor = &cpuCore;
    wireProcessor(map, {&map, nullptr, nullptr, &map.cia, &map.fdc});
    if (!map.loadRom(romPath)) throw std::runtime_error("Unable to start drive, ROM not loaded!\n");
    reset();
}

D1581::~D1581() = default;

void D1581::reset() {
    headTrackValue = 17;
    sectorValue = 0;
    motorRunning = false;
    lastError = 0;
    diskLoaded = 0;
    lineAtnLow = lineClkLow = lineDataLow = srqLowFlag = reservedFlag = false;
    resetHandshake();
    shownTrack = headTrackValue;
    shownSector = sectorValue;
    active = false;
    powerLamp = true;
    activityLamp = false;
    releaseBusLines();
    map.reset();
    cpuCore.reset();
    syncBusLines();
    updateIrq();
}

// ---- Bus lines ----

void D1581::readBusLines(bool withSrq) {
    lineAtnLow = !bus->atnLevel;
    lineClkLow = !bus->clkLevel;
    lineDataLow = !bus->dataLevel;
    if (withSrq) srqLowFlag = !bus->srqLevel;
}

// The CIA takes all four lines whichever of them changed.
void D1581::lineChanged(BusLine line, bool asserted) {
    (void)line;
    (void)asserted;
    if (bus == nullptr) return;
    readBusLines(true);
    map.cia.setBusInputs(lineAtnLow, lineClkLow, lineDataLow, srqLowFlag);
}

void D1581::syncBusLines() {
    if (bus == nullptr) return;
    readBusLines(false);
    map.cia.setLastAtn(lineAtnLow);
    map.cia.setBusInputs(lineAtnLow, lineClkLow, lineDataLow, srqLowFlag);
}

// ---- Command level: the ROM speaks the protocol; these only keep the bookkeeping ----

void D1581::busCommand(BusCommand command) {
    resetHandshake();
    switch (command) {
        case BusCommand::Listen: listening = true; break;
        case BusCommand::Talk:
            talking = true;
            setClk(false);
            break;
        case BusCommand::Unlisten:
        case BusCommand::Untalk:
            setData(false);
            setClk(false);
            setSrq(0);
            diskLoaded = 0;
            activityLamp = false;
            break;
    }
}

int D1581::onSecondaryAddress(uint8_t secondary) {
    secondaryAddress = secondary;
    return 0;
}

// ---- Media ----

void D1581::prepareForDisk() {
    resetHandshake();
    lineAtnLow = lineClkLow = lineDataLow = srqLowFlag = reservedFlag = false;
    activityLamp = false;
    diskLoaded = 0;
    shownTrack = headTrackValue;
    shownSector = sectorValue;
    lastError = 0;
    activityCountdown = 0;
    active = false;
    releaseBusLines();
    map.reset();
    cpuCore.reset();
    syncBusLines();
    updateIrq();
}

void D1581::diskInserted(const std::string& path) {
    (void)path;
    writeProtect = false;
    prepareForDisk();
    diskPresent = true;
    syncBusLines();
    updateIrq();
}

void D1581::diskTakenOut() {
    diskPresent = false;
    loadResult = 1;
    diskLoaded = 0;
}

// ---- Floppy controller side ----

bool D1581::blocksOf(int track, unsigned sector, uint8_t& imageTrack, uint8_t& firstBlock) const {
    if (sector < 1 || sector > 10 || track < 0 || track > 254) return false;
    imageTrack = uint8_t(track + 1);
    firstBlock = uint8_t((sector - 1) * 2 + 20 * (side & 1));
    return true;
}

bool D1581::sectorFailed(int32_t error) {
    lastError = error;
    diskLoaded = kStatusFailed;
    return false;
}

void D1581::sectorDone(int track, unsigned sector) {
    headTrackValue = uint8_t(track);
    shownTrack = headTrackValue;
    sectorValue = uint8_t(sector);
    shownSector = sectorValue;
    activityCountdown = kActivitySnapshots;
    lastError = 0;
    diskLoaded = 0;
}

bool D1581::readSector(int track, unsigned sector, uint8_t* buffer, uint16_t length) {
    if (!diskPresent || layout == nullptr || buffer == nullptr || length == 0) return sectorFailed(1);
    diskLoaded = kStatusReading;
    uint8_t imageTrack = 0, block = 0;
    if (!blocksOf(track, sector, imageTrack, block)) return sectorFailed(2);
    std::vector<uint8_t> first, second;
    try {
        first = layout->readSector(imageTrack, block);
        second = layout->readSector(imageTrack, uint8_t(block + 1));
    } catch (const std::exception&) {
        return sectorFailed(2);
    }
    if (first.empty() || second.empty()) return sectorFailed(2);
    std::memset(buffer, 0, length);
    std::copy_n(first.begin(), std::min<size_t>({length, 256, first.size()}), buffer);
    if (length > 256) {
        const size_t rest = std::min<size_t>({size_t(length) - 256, 256, second.size()});
        std::copy_n(second.begin(), rest, buffer + 256);
    }
    sectorDone(track, sector);
    return true;
}

bool D1581::writeSector(int track, unsigned sector, const uint8_t* buffer, uint16_t length) {
    if (!diskPresent || layout == nullptr || buffer == nullptr || length == 0) {
        lastError = 1;
        return false;
    }
    if (writeProtect) return false;
    uint8_t imageTrack = 0, block = 0;
    if (!blocksOf(track, sector, imageTrack, block)) {
        lastError = 2;
        return false;
    }
    std::vector<uint8_t> first(256, 0), second(256, 0);
    std::copy_n(buffer, std::min<size_t>(length, 256), first.begin());
    if (length > 256) std::copy_n(buffer + 256, std::min<size_t>(size_t(length) - 256, 256), second.begin());
    bool written = false;
    try {
        // Both blocks are checked before either is written, so a bad track changes nothing.
        layout->readSector(imageTrack, uint8_t(block + 1));
        written = layout->writeSector(imageTrack, block, first) && layout->writeSector(imageTrack, uint8_t(block + 1), second);
    } catch (const std::exception&) {
        written = false;
    }
    if (!written) {
        lastError = 2;
        return false;
    }
    sectorDone(track, sector);
    return true;
}

// ---- Views ----

void D1581::indicators(std::vector<IndicatorLampView>& lamps) const {
    lamps.clear();
    lamps.push_back({"PWR", powerLamp, 1});
    lamps.push_back({"ACT", activityLamp || activityCountdown > 0, 0});
    if (activityCountdown > 0) --activityCountdown;
}

// ---- Saved state ----

void D1581::writeModelState(StateWriter& writer) const {
    writer.writeU8(side);
    CpuStateCodec::saveRegisters(cpuCore, writer);
    CpuStateCodec::saveRuntime(cpuCore, writer);
    writer.writeBool(motorRunning);
    writer.writeBool(diskPresent);
    writer.writeBool(writeProtect);
    writer.writeString(mountedPath);
    writer.writeU8(uint8_t(lastError));
    writer.writeU8(uint8_t(diskLoaded));
    writer.writeU8(headTrackValue);
    writer.writeU8(sectorValue);
    for (bool flag : {lineAtnLow, lineClkLow, lineDataLow, srqLowFlag, reservedFlag}) writer.writeBool(flag);
    map.saveState(writer);
    map.cia.saveState(writer);
    map.fdc.saveState(writer);
}

bool D1581::readModelState(const ChunkHeader& header, StateReader& reader) {
    uint8_t error = 0, status = 0;
    bool present = false;
    std::string path;
    if (!reader.readU8(side)) return false;
    if (!CpuStateCodec::loadRegisters(cpuCore, reader) || !CpuStateCodec::loadRuntime(cpuCore, header, reader, instructionBlock())) return false;
    if (!reader.readBool(motorRunning) || !reader.readBool(present) || !reader.readBool(writeProtect) ||
        !reader.readString(path) || !reader.readU8(error) || !reader.readU8(status) || !reader.readU8(headTrackValue) ||
        !reader.readU8(sectorValue))
        return false;
    // The image is not in the chunk: a state that had a disk needs the disk that is in the drive.
    if (present != diskPresent || (present && path != mountedPath) || error > 2 || status > kStatusFailed) return false;
    lastError = error;
    diskLoaded = status;
    for (bool* flag : {&lineAtnLow, &lineClkLow, &lineDataLow, &srqLowFlag, &reservedFlag}) {
        if (!reader.readBool(*flag)) return false;
    }
    return map.loadState(reader) && map.cia.loadState(reader) && map.fdc.loadState(reader);
}
