/*
 * Assembles a two-sided disk drive from its memory map, chips and disk surface, and keeps them
 * consistent through resets and media changes. Bus levels enter by applyLines() and reach VIA 1,
 * while bus commands update flags and release lines. A reset and a new disk both release the
 * outputs and clear the head's state, but a disk change may leave the processor running. Saving
 * and loading are handed to D1571State.
 */
#include "iec/D1571.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/CBMImage.h"
#include "iec/D1571State.h"
#include "iec/DiskFactory.h"

D1571::D1571(int device, const std::string& romPath) : GCRDrive(device, "D157", 2) {
    map.attach(this);
    diskSurface.attach(&map.via2);
    wireProcessor(map, {&map, &map.via1, &map.via2, &map.cia, &map.fdc});
    // The ROM must be in place before reset(), since a 6502 takes its start address from a vector
    // there; a failed load throws, so no drive exists without one.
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
    // Must agree with trackIndex: half-track 34 is 2 x 17.
    diskSurface.halfTrack = 34;
    diskSurface.clearState();
    shownTrack = 17;
    shownSector = 0;
    prevLed = false;
    releaseBusLines();
    map.reset();
    cpuCore.reset();
    // Comes after the map's reset, so that the chips start from the present bus levels.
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
    // Ready comes from the GCR side while a disk is in, otherwise from the controller's data or
    // interrupt request.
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
            // Clearing comes before the flags below, so it cannot undo them.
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
    // The file extension alone decides the number of sides. Both fields are set before
    // insertSurface(), and a one-sided image forces side 0, as the upper side may still be
    // selected from the last disk.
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

// ---- Views ----

void D1571::indicators(std::vector<IndicatorLampView>& lamps) const {
    // Emptied first, so a caller can pass the same vector again.
    lamps.clear();
    lamps.push_back({"PWR", hasDisk(), 1});
    lamps.push_back({"ACT", map.via2.led, 0});
}

// ---- Saved state ----

void D1571::writeModelState(StateWriter& writer) const { D1571State::save(*this, writer); }

bool D1571::readModelState(const ChunkHeader& header, StateReader& reader) {
    return D1571State::load(*this, header, reader);
}
