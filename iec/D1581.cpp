/*
 * Carries a 1581's side of the serial bus and returns the drive to a known state on reset or disk
 * insertion. Line changes are copied from the bus into asserted flags and handed to the CIA, which
 * answers by driving the lines and the interrupt. Both restart paths clear the chips first and
 * read the bus afterwards, because clearing the CIA also forgets the line levels.
 */
#include "iec/D1581.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/CBMImage.h"
#include "iec/D1581State.h"
#include "iec/DiskFactory.h"

D1581::D1581(int device, const std::string& romPath) : DriveBase(device, "D158") {
    // The back pointers go in before loadRom(), which already resets the chips; reset() comes
    // last, when the ROM holds the code the processor will run.
    map.attach(this);
    map.processor = &cpuCore;
    wireProcessor(map, {&map, nullptr, nullptr, &map.cia, &map.fdc});
    if (!map.loadRom(romPath)) throw std::runtime_error("Unable to start drive, ROM not loaded!\n");
    reset();
}

D1581::~D1581() = default;

void D1581::reset() {
    // Head tracks count from zero, so 17 is image track 18. The disk, its write protection and the
    // selected side survive a reset.
    mechanics.headTrackValue = 17;
    mechanics.sectorValue = 0;
    mechanics.motorRunning = false;
    mechanics.lastError = 0;
    diskLoaded = 0;
    lineAtnLow = lineClkLow = lineDataLow = srqLowFlag = reservedFlag = false;
    resetHandshake();
    shownTrack = mechanics.headTrackValue;
    shownSector = mechanics.sectorValue;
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
    // A high bus level means released while the flags are true for asserted, hence the negations.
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
    // Giving the CIA the present ATN level first makes setBusInputs() see no change, so an ATN
    // already asserted causes no FLAG edge. SRQ is passed on as last stored, not read again.
    map.cia.setLastAtn(lineAtnLow);
    map.cia.setBusInputs(lineAtnLow, lineClkLow, lineDataLow, srqLowFlag);
}

// The CIA keeps no copy of the lines in its payload (its port pins it does).
void D1581::takeStoredLines() { map.cia.takeStoredLevels(lineAtnLow, lineClkLow, lineDataLow, srqLowFlag); }

// ---- Command level: the ROM speaks the protocol; these only keep the bookkeeping ----

void D1581::busCommand(BusCommand command) {
    // The handshake is cleared before the switch, so listening or talking is set on a fresh state.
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
    // Unlike reset(), this leaves the motor and the head where they are and ends any lamp
    // countdown.
    resetHandshake();
    lineAtnLow = lineClkLow = lineDataLow = srqLowFlag = reservedFlag = false;
    activityLamp = false;
    diskLoaded = 0;
    shownTrack = mechanics.headTrackValue;
    shownSector = mechanics.sectorValue;
    mechanics.lastError = 0;
    mechanics.activityCountdown = 0;
    active = false;
    releaseBusLines();
    map.reset();
    cpuCore.reset();
    syncBusLines();
    updateIrq();
}

void D1581::diskInserted(const std::string& path) {
    (void)path;
    mechanics.writeProtect = false;
    prepareForDisk();
    mechanics.diskPresent = true;
    // The second sync recomputes the port pins now that diskPresent is set, since the disk-ready
    // pin depends on it.
    syncBusLines();
    updateIrq();
}

void D1581::diskTakenOut() {
    mechanics.diskPresent = false;
    loadResult = 1;
    diskLoaded = 0;
}

// ---- Views ----

void D1581::indicators(std::vector<IndicatorLampView>& lamps) const {
    lamps.clear();
    lamps.push_back({"PWR", powerLamp, 1});
    lamps.push_back({"ACT", activityLamp || mechanics.activityCountdown > 0, 0});
    // Each call counts as one snapshot, so a countdown of 80 keeps the lamp lit for 80 calls. The
    // field is mutable to allow this in a const method.
    if (mechanics.activityCountdown > 0) --mechanics.activityCountdown;
}

// ---- Saved state ----

void D1581::writeModelState(StateWriter& writer) const { D1581State::save(*this, writer); }

bool D1581::readModelState(const ChunkHeader& header, StateReader& reader) {
    return D1581State::load(*this, header, reader);
}
