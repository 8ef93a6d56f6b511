#include "iec/D1581.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <stdexcept>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/CBMImage.h"
#include "iec/DriveMedia.h"
#include "iec/IECBUS.h"

D1581::D1581(int device, const std::string& romPath) : DriveBase(device, "D158") {
    map.attach(this);
    wireProcessor(map, {&map, nullptr, nullptr, &map.cia, &map.fdc});
    if (!map.loadRom(romPath)) throw std::runtime_error("Unable to start drive, ROM not loaded!\n");
    reset();
}

D1581::~D1581() = default;

void D1581::reset() {
    powerLamp = true;
    previousActivity = false;
    motor = false;
    status = kStatusDone;
    spareStatus = 0;
    lineAtnLow = lineClkLow = lineDataLow = srqLowFlag = ciaPrimed = false;
    clearCommandState();
    trackNumber = 17;
    sectorNumber = 0;
    shownTrack = 17;
    shownSector = 0;
    activityLamp = false;
    releaseBusLines();
    map.reset();
    cpuCore.reset();
    portInputsKey = 0;
    syncBusLines();
}

// ---- Bus lines ----

void D1581::syncBusLines() {
    if (bus == nullptr) return;
    lineAtnLow = !bus->atnLevel;
    lineClkLow = !bus->clkLevel;
    lineDataLow = !bus->dataLevel;
    map.cia.setBusLines(lineAtnLow, lineClkLow, lineDataLow);
    map.cia.refreshInputs();
}

void D1581::lineChanged(BusLine line, bool asserted) {
    bool& level = line == BusLine::Atn ? lineAtnLow : line == BusLine::Clk ? lineClkLow : lineDataLow;
    if (asserted == level) return;
    level = asserted;
    map.cia.setBusLines(lineAtnLow, lineClkLow, lineDataLow);
    map.cia.refreshInputs();
}

// ---- Clocking ----

void D1581::afterCycles(uint32_t n) {
    // The memory's step ends with the interrupt recompute.
    map.advanceChips(n);
    tickAckDelay(n);
    trackNumber = map.fdc.track;
    if (activityLamp) {
        shownTrack = trackNumber;
        if (!previousActivity) shownSector = sectorNumber;
    }
    previousActivity = activityLamp;
}

// The processor starts an instruction on its cycle and then only counts it down (its bus accesses
// all happen on the first cycle). The countdown is taken in one step as far as the call and the
// chips' quiet stretch reach, and the chips catch up in one step whenever the processor is about to
// start an instruction, when they reach an event (an underflow, the end of a countdown) or at the
// end of the call. Between those points nothing they do can change, so the interrupt level the
// processor samples is the one a cycle-by-cycle run gives; an instruction's own register accesses
// are followed by the interrupt recompute straight away.
void D1581::tick(uint32_t cycles) {
    if (!ciaPrimed) {
        map.cia.setPreviousAtn(lineAtnLow);
        ciaPrimed = true;
    }
    if (cycles == 0) return;
    refreshPortInputs();
    uint32_t pending = 0;
    uint32_t quiet = cpuCore.cyclesLeft != 0 ? quietCycles() : 0;
    while (cycles > 0) {
        if (cpuCore.cyclesLeft == 0 || cpuCore.halted || cpuCore.microOpMode) {
            const bool boundary = cpuCore.cyclesLeft == 0;
            cpuCore.tick();
            --cycles;
            ++pending;
            if (boundary) {
                updateIrq();
                quiet = quietCycles();
            }
        } else {
            uint32_t n = std::min(cpuCore.cyclesLeft, cycles);
            if (quiet != UINT32_MAX) n = std::min(n, quiet + 1 - pending);
            countDown(n);
            cycles -= n;
            pending += n;
        }
        if (cpuCore.cyclesLeft == 0 || pending > quiet || cycles == 0) {
            cpuCore.takeElapsedCycles();
            afterCycles(pending);
            pending = 0;
            // An instruction about to start recomputes it anyway.
            if (cpuCore.cyclesLeft != 0) quiet = quietCycles();
        }
    }
}

// `n` countdown cycles of the instruction under way, with its interrupt sample if one falls in them.
void D1581::countDown(uint32_t n) {
    const uint32_t before = cpuCore.cyclesLeft;
    cpuCore.cyclesLeft -= n;
    cpuCore.totalCycles += n;
    if (cpuCore.samplePoint < before && cpuCore.samplePoint >= cpuCore.cyclesLeft) cpuCore.samplePointReached();
}

// What the port table reads (device switches, disk, write protection) cannot change while the
// processor runs, so the CIA's inputs are refreshed only when one of them changed since the last
// refresh, or when something else (a reset, a loaded state) set the pins.
void D1581::refreshPortInputs() {
    const uint32_t key = 0x80000000u | uint32_t(deviceNumber & 0xFFFF) << 2 | (mounted ? 2u : 0u) | (writeProtected ? 1u : 0u);
    if (key == portInputsKey) return;
    map.cia.refreshInputs();
    portInputsKey = key;
}

// ---- Command level: the ROM speaks the protocol; these keep the bookkeeping ----

void D1581::busCommand(BusCommand command) {
    switch (command) {
        case BusCommand::Listen:
            listening = true;
            talking = false;
            secondaryAddress = 0xFF;
            clearCommandState();
            listenActive = true;
            awaitingSecondary = true;
            break;
        case BusCommand::Talk:
            listening = false;
            talking = true;
            clearCommandState();
            talkActive = true;
            awaitingSecondary = true;
            secondaryAddress = 0xFF;
            setClk(false);
            break;
        case BusCommand::Unlisten:
        case BusCommand::Untalk:
            if (command == BusCommand::Unlisten) {
                listenActive = false;
                listening = false;
            } else {
                talkActive = false;
                talking = false;
            }
            awaitingSecondary = secondaryReceived = false;
            setData(false);
            setClk(false);
            setSrq(0);
            break;
    }
}

int D1581::onSecondaryAddress(uint8_t secondary) {
    awaitingSecondary = false;
    secondaryReceived = true;
    secondaryAddress = secondary;
    return 256;
}

// ---- Media ----

void D1581::dropImage() {
    mountedImage.reset();
    layout = nullptr;
    mounted = false;
    mountedPath.clear();
    status = kStatusNoDisk;
}

// Asked when the machine stops (and by a quit from the menu): said once, unless the disk is written again.
void D1581::flushDisk() { unsaved.stopping(mounted, mountedPath); }

std::string D1581::takeNotice() { return unsaved.takeNotice(); }

void D1581::mountDisk(const std::string& imagePath) {
    unsaved.forget(mounted, mountedPath);
    writeProtected = false;
    CBMImage* openedLayout = nullptr;
    std::unique_ptr<Disk> opened = DriveMedia::openForMount(*this, imagePath, openedLayout);
    if (!opened) {
        dropImage();
        return;
    }
    reset();
    holdImage(std::move(opened), openedLayout, imagePath);
    mounted = true;
    status = kStatusDone;
}

void D1581::ejectDisk() {
    unsaved.forget(mounted, mountedPath);
    mountedImage.reset();
    layout = nullptr;
    mounted = false;
    mountedPath.clear();
    loadResult = 1;
    diskLoaded = 0;
}

// ---- Floppy controller side ----

// A request the image has no sector for answers "record not found" rather than letting the image's
// range error run up through the processor's bus access.
bool D1581::readSector(int requestTrack, unsigned requestSector, uint8_t* buffer, uint16_t length) {
    if (!mounted || layout == nullptr || buffer == nullptr || length == 0) {
        status = kStatusNoDisk;
        return false;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes = layout->readSector(uint8_t(requestTrack + 1 + 80 * (side & 1)), uint8_t(requestSector));
    } catch (const std::exception&) {
        bytes.clear();
    }
    if (bytes.empty()) {
        status = kStatusNoData;
        return false;
    }
    std::fill(buffer, buffer + length, uint8_t(0));
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), length), buffer);
    trackNumber = uint8_t(requestTrack);
    sectorNumber = uint8_t(requestSector);
    status = kStatusDone;
    return true;
}

bool D1581::writeSector(int requestTrack, unsigned requestSector, const uint8_t* buffer, uint16_t length) {
    if (!mounted || layout == nullptr || buffer == nullptr) {
        status = kStatusNoDisk;
        return false;
    }
    if (writeProtected) return false;
    const auto imageTrack = uint8_t((side & 1) ? 81 + requestTrack : 1 + requestTrack);
    bool written = false;
    try {
        written = layout->writeSector(imageTrack, uint8_t(requestSector), std::vector<uint8_t>(buffer, buffer + length));
    } catch (const std::exception&) {
        status = kStatusNoData;
        return false;
    }
    if (written) unsaved.written(mountedPath);
    return written;
}

// ---- Views ----

void D1581::indicators(std::vector<IndicatorLampView>& lamps) const {
    lamps.clear();
    lamps.push_back({"PWR", powerLamp, 1});
    lamps.push_back({"ACT", activityLamp, 0});
}

// ---- Saved state ----

void D1581::writeModelState(StateWriter& writer) const {
    writer.writeU8(side);
    CpuStateCodec::saveRegisters(cpuCore, writer);
    CpuStateCodec::saveRuntime(cpuCore, writer);
    writer.writeBool(motor);
    writer.writeBool(mounted);
    writer.writeBool(writeProtected);
    writer.writeString(mountedPath);
    writer.writeU8(uint8_t(status));
    writer.writeU8(uint8_t(spareStatus));
    writer.writeU8(trackNumber);
    writer.writeU8(sectorNumber);
    for (bool flag : {lineAtnLow, lineClkLow, lineDataLow, srqLowFlag, ciaPrimed}) writer.writeBool(flag);
    for (bool flag : {listenActive, talkActive, awaitingSecondary, secondaryReceived}) writer.writeBool(flag);
    writer.writeU8(spareA);
    writer.writeU8(spareB);
    writer.writeBool(talkReset);
    writer.writeU32(uint32_t(byteCount));
    writer.writeU8(lastCommandByte);
    map.saveState(writer);
    map.cia.saveState(writer);
    map.fdc.saveState(writer);
}

bool D1581::readModelState(const ChunkHeader& header, StateReader& reader) {
    uint8_t statusByte = 0, spareByte = 0;
    bool present = false;
    std::string savedPath;
    if (!reader.readU8(side)) return false;
    if (!CpuStateCodec::loadDriveProcessor(cpuCore, header, reader)) return false;
    if (!reader.readBool(motor) || !reader.readBool(present) || !reader.readBool(writeProtected) ||
        !reader.readString(savedPath) || !reader.readU8(statusByte) || !reader.readU8(spareByte) ||
        !reader.readU8(trackNumber) || !reader.readU8(sectorNumber))
        return false;
    if (side > 1) return reader.refuse("head's side", side);
    if (statusByte > kStatusNoData) return reader.refuse("drive status", statusByte);
    status = statusByte;
    spareStatus = spareByte;
    for (bool* flag : {&lineAtnLow, &lineClkLow, &lineDataLow, &srqLowFlag, &ciaPrimed,  //
                       &listenActive, &talkActive, &awaitingSecondary, &secondaryReceived}) {
        if (!reader.readBool(*flag)) return false;
    }
    uint32_t spareValue = 0;
    if (!reader.readU8(spareA) || !reader.readU8(spareB) || !reader.readBool(talkReset) || !reader.readU32(spareValue) ||
        !reader.readU8(lastCommandByte))
        return false;
    byteCount = int32_t(spareValue);
    return map.loadState(reader) && map.cia.loadState(reader) && map.fdc.loadState(reader);
}

bool D1581::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!header.tagIs("D158")) return false;
    map.forgetQuiet();
    return DriveBase::loadState(header, reader);
}

void D1581::resumeAfterLoad() {
    portInputsKey = 0;
    DriveBase::resumeAfterLoad();
}
