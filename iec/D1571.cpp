#include "iec/D1571.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "cpu/CpuStateCodec.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/CBMImage.h"
#include "iec/DiskFactory.h"

D1571::D1571(int device, const std::string& romPath) : GCRDrive(device, "D157", 2) {
    map.attach(this);
    diskSurface.attach(&map.via2);
    wireProcessor(map, {&map, &map.via1, &map.via2, &map.cia, &map.fdc});
    if (!map.loadRom(romPath)) throw std::runtime_error("Unable to start drive, ROM not loaded!\n");
    reset();
}

D1571::~D1571() = default;

void D1571::reset() {
    diskSurface.trackIndex = 17;
    diskSurface.currentSector = 0;
    diskSurface.motorRunning = false;
    diskSurface.writeProtect = false;
    lastError = 0;
    driveStatus = DriveStatus::IDLE;
    lineAtnLow = lineClkLow = lineDataLow = srqLowFlag = false;
    clearCommandState();
    diskSurface.side = 0;
    fastSerialOut = twoMhz = false;
    halfCycle = 0;
    diskSurface.density = 2;
    diskSurface.halfTrack = 34;
    diskSurface.clearState();
    shownTrack = 17;
    shownSector = 0;
    prevLed = false;
    releaseBusLines();
    map.reset();
    cpuCore.reset();
    syncBusLines();
    updateIrq();
}

// ---- Bus lines ----

void D1571::applyLines(bool atn, bool clk, bool data) {
    lineAtnLow = atn;
    lineClkLow = clk;
    lineDataLow = data;
    map.via1.setBusInputs(atn, clk, data);
}

bool D1571::readySignal() const {
    if (hasDisk()) return map.via2.byteReady;
    return map.fdc.drq || map.fdc.intrq;
}

// ---- Command level: the ROM speaks the protocol; these only keep the bookkeeping ----

void D1571::busCommand(BusCommand command) {
    switch (command) {
        case BusCommand::Listen:
            openListenChannel();
            break;
        case BusCommand::Talk:
            listening = false;
            talking = true;
            clearCommandState();
            talkActive = true;
            awaitingSecondary = true;
            secondaryAddress = 255;
            setClk(false);
            break;
        case BusCommand::Unlisten:
            listening = listenActive = false;
            endChannel();
            break;
        case BusCommand::Untalk:
            talking = talkActive = false;
            endChannel();
            break;
    }
}

void D1571::endChannel() {
    awaitingSecondary = secondaryReceived = receiving = false;
    byteCount = 0;
    lastCommandByte = 0;
    setData(false);
    setClk(false);
    setSrq(0);
}

int D1571::onSecondaryAddress(uint8_t secondary) {
    takeSecondary(secondary);
    return 256;
}

// ---- Media ----

// What a new disk clears: the bus side, the head's rotation state, the fast-serial and 2 MHz
// switches, and the processor unless it runs a program from drive RAM.
void D1571::clearForNewDisk() {
    resetHandshake();
    lineAtnLow = lineClkLow = lineDataLow = srqLowFlag = false;
    clearCommandState();
    driveStatus = DriveStatus::IDLE;
    map.via2.clearByteReady();
    releaseBusLines();
    diskSurface.clearState();
    fastSerialOut = twoMhz = false;
    halfCycle = 0;
    // A program running from drive RAM keeps running.
    if (cpuCore.pc >= 0x0800) cpuCore.reset();
}

void D1571::diskInserted(const std::string& path) {
    diskSurface.writeProtect = false;
    resetForNewDisk();
    diskSurface.doubleSided = DiskFactory::typeFromExtension(path) == DiskImageType::D71;
    if (!diskSurface.doubleSided) diskSurface.side = 0;
    insertSurface();
    lastError = 0;
    driveStatus = DriveStatus::IDLE;
}

void D1571::diskTakenOut() {
    emptySurface();
    diskSurface.writeProtect = false;
    lastError = 0;
}

void D1571::setSide(bool upper) { diskSurface.setSide(upper ? 1 : 0); }

// ---- Floppy controller side ----

bool D1571::readSector(int track, unsigned sector, uint8_t* buffer, uint16_t length) {
    if (!hasDisk() || layout == nullptr || buffer == nullptr || length == 0) {
        lastError = kErrorNoDisk;
        return false;
    }
    std::vector<uint8_t> block;
    try {
        if (track >= 0 && track <= 255 && sector <= 255) block = layout->readSector(uint8_t(track), uint8_t(sector));
    } catch (const std::exception&) {
        block.clear();
    }
    if (block.empty()) {
        lastError = kErrorRefused;
        return false;
    }
    std::memset(buffer, 0, length);
    std::copy_n(block.begin(), std::min<size_t>(length, block.size()), buffer);
    diskSurface.currentSector = uint8_t(sector);
    lastError = 0;
    return true;
}

bool D1571::writeSector(int track, unsigned sector, const uint8_t* buffer, uint16_t length) {
    if (!hasDisk() || layout == nullptr || buffer == nullptr || length == 0) {
        lastError = kErrorNoDisk;
        return false;
    }
    std::vector<uint8_t> block(256, 0);
    std::copy_n(buffer, std::min<size_t>(length, 256), block.begin());
    bool written = false;
    try {
        written = track >= 0 && track <= 255 && sector <= 255 && layout->writeSector(uint8_t(track), uint8_t(sector), block);
    } catch (const std::exception&) {
        written = false;
    }
    if (!written) {
        lastError = kErrorRefused;
        return false;
    }
    diskSurface.currentSector = uint8_t(sector);
    lastError = 0;
    return true;
}

// ---- Views ----

void D1571::indicators(std::vector<IndicatorLampView>& lamps) const {
    lamps.clear();
    lamps.push_back({"PWR", hasDisk(), 1});
    lamps.push_back({"ACT", map.via2.led, 0});
}

// ---- Saved state ----

void D1571::writeModelState(StateWriter& writer) const {
    writer.writeU8(diskSurface.doubleSided ? 2 : 1);
    CpuStateCodec::saveRegisters(cpuCore, writer);
    CpuStateCodec::saveRuntime(cpuCore, writer);
    writer.writeBool(diskSurface.motorRunning);
    writer.writeBool(diskSurface.diskPresent);
    writer.writeBool(diskSurface.writeProtect);
    writer.writeU8(uint8_t(lastError));
    writer.writeU8(uint8_t(driveStatus));
    writer.writeU8(uint8_t(diskSurface.trackIndex));
    writer.writeU8(diskSurface.currentSector);
    writer.writeU8(diskSurface.density);
    writer.writeBool(diskSurface.side != 0);
    writer.writeU16(uint16_t(diskSurface.halfTrack));
    writer.writeString(mountedPath);
    saveAddressing(writer);
    writer.writeI32(secondaryAddress);
    saveTransfer(writer);
    for (bool flag : {fastSerialOut, twoMhz, lineAtnLow, lineClkLow, lineDataLow, srqLowFlag}) writer.writeBool(flag);
    writer.writeU32(diskSurface.cellClock);
    writer.writeU32(diskSurface.bitPosition);
    writer.writeU16(diskSurface.readShift);
    writer.writeU8(diskSurface.onesRun);
    writer.writeU8(diskSurface.bitCounter);
    writer.writeBool(diskSurface.syncFound);
    writer.writeU8(diskSurface.writeShift);
    writer.writeU8(shownTrack);
    writer.writeU8(shownSector);
    writer.writeBool(prevLed);
    map.saveState(writer);
    map.via1.saveState(writer);
    map.via2.saveState(writer);
    map.fdc.saveState(writer);
    map.cia.saveState(writer);
}

bool D1571::readModelState(const ChunkHeader& header, StateReader& reader) {
    uint32_t clock = 0, position = 0;
    uint16_t shift = 0;
    uint8_t ones = 0, counter = 0, outgoing = 0;
    bool sync = false;
    uint8_t mode = 0, error = 0, status = 0, track = 0, density = 0;
    uint16_t halfTrack = 0;
    bool present = false, upper = false;
    std::string path;
    if (!reader.readU8(mode)) return false;
    if (!CpuStateCodec::loadRegisters(cpuCore, reader) || !CpuStateCodec::loadRuntime(cpuCore, header, reader, instructionBlock())) return false;
    if (!reader.readBool(diskSurface.motorRunning) || !reader.readBool(present) ||
        !reader.readBool(diskSurface.writeProtect) || !reader.readU8(error) || !reader.readU8(status) ||
        !reader.readU8(track) || !reader.readU8(diskSurface.currentSector) || !reader.readU8(density) ||
        !reader.readBool(upper) || !reader.readU16(halfTrack) || !reader.readString(path))
        return false;
    // The image is not in the chunk: a state that had a disk needs that disk in the drive.
    if (present != hasDisk() || (present && path != mountedPath) || (present && mode != (diskSurface.doubleSided ? 2 : 1)))
        return false;
    if (halfTrack > GCRDiskSurface::kMaxHalfTrack || track != halfTrack / 2 || density > 3 || error > 2 || status > 4)
        return false;
    if (!loadAddressing(reader) || !reader.readI32(secondaryAddress) || !loadTransfer(reader)) return false;
    for (bool* flag : {&fastSerialOut, &twoMhz, &lineAtnLow, &lineClkLow, &lineDataLow, &srqLowFlag}) {
        if (!reader.readBool(*flag)) return false;
    }
    if (!reader.readU32(clock) || clock >= GCRDiskSurface::cellTicks(density) || !reader.readU32(position) ||
        !reader.readU16(shift) || !reader.readU8(ones) || !reader.readU8(counter) || counter > 7 ||
        !reader.readBool(sync) || !reader.readU8(outgoing) || !reader.readU8(shownTrack) ||
        !reader.readU8(shownSector) || !reader.readBool(prevLed) || shownTrack >= GCRDiskSurface::kTracks)
        return false;
    lastError = error;
    driveStatus = DriveStatus(status);
    diskSurface.trackIndex = track;
    diskSurface.halfTrack = halfTrack;
    diskSurface.density = density;
    diskSurface.side = upper && diskSurface.doubleSided ? 1 : 0;
    diskSurface.cellClock = clock;
    diskSurface.bitPosition = position;
    diskSurface.readShift = shift;
    diskSurface.onesRun = ones;
    diskSurface.bitCounter = counter;
    diskSurface.syncFound = sync;
    diskSurface.writeShift = outgoing;
    diskSurface.forgetLoadedTrack();
    return map.loadState(reader) && map.via1.loadState(reader) && map.via2.loadState(reader) &&
           map.fdc.loadState(reader) && map.cia.loadState(reader);
}
