/*
 * Joins the drive's processor, its memory map with two VIAs and the disk surface, and turns events
 * on the serial bus into VIA inputs and channel flags. Line changes pass through applyLines, which
 * keeps the stored levels and VIA 1 in step, while bus commands set the talk and listen state
 * directly. A full reset and a disk change clear overlapping sets of this state, the latter
 * sparing a program in drive RAM. Bytes read from the disk are also watched for sector headers,
 * which only serve the displayed position.
 */
#include "iec/D1541.h"

#include <stdexcept>

#include "iec/CBMImage.h"
#include "iec/D1541State.h"
#include "iec/DiskFactory.h"

D1541::D1541(int device, const std::string& romLoPath, const std::string& romHiPath) : GCRDrive(device, "D541", 1) {
    map.attach(this);
    diskSurface.attach(&map.via2);
    chips.wire(&map, &diskSurface, &irqLine, this);
    wireProcessor(map, {&map, &map.via1, &map.via2, nullptr, nullptr});
    cpuCore.keepRecords = false;  // nothing inspects the drive's last-instruction records yet
    // The ROM has to be in place before the reset, because a 6502-family processor takes its start
    // address from the top of memory. A failed load throws, so no drive without ROM ever comes
    // into being.
    if (!map.loadRoms(romLoPath, romHiPath)) throw std::runtime_error("Unable to start drive, ROM not loaded!\n");
    reset();
}

D1541::~D1541() = default;

// Everything a reset clears, up to the memory and processor resets; the bus lines follow in the
// model's reset.
void D1541::resetDriveState() {
    diskSurface.diskPresent = false;
    diskSurface.writeProtect = false;
    diskSurface.trackIndex = 17;
    diskSurface.currentSector = 0;
    diskSurface.motorRunning = false;
    mountFailed = 0;
    driveStatus = DriveStatus::IDLE;
    diskSurface.density = 3;
    // Half tracks count two to a track, so 34 matches the zero-based trackIndex 17; both mean
    // track 18 and must be changed together.
    diskSurface.halfTrack = 34;
    mountedPath.clear();
    lineAtnLow = lineClkLow = lineDataLow = srqLowFlag = false;
    // Makes the next reported line change go through to VIA 1 even when its level equals the
    // cleared one.
    linesValid = false;
    clearCommandState();
    releaseBusLines();
    diskSurface.clearState();
    map.reset();
    cpuCore.reset();
    shownTrack = uint8_t(diskSurface.trackIndex);
    shownSector = diskSurface.currentSector;
    prevLed = false;
}

// What a new disk clears: the bus side, the head's rotation state and caches, and the processor
// unless it runs a program from drive RAM.
void D1541::clearForNewDisk() {
    resetHandshake();
    lineAtnLow = lineClkLow = lineDataLow = srqLowFlag = false;
    clearCommandState();
    driveStatus = DriveStatus::IDLE;
    map.via1.resetSerialState();
    map.via2.clearByteReady();
    map.via2.resetDiskLatch();
    releaseBusLines();
    diskSurface.clearState();
    // Drive RAM ends at $07FF. A processor at $0500 keeps running its program, one in ROM starts
    // again.
    if (cpuCore.pc > 0x07FF) cpuCore.reset();
}

// VIA 1 gets all three levels in one call, so a change of one line must hand over the current
// levels of the other two.
void D1541::applyLines(bool atn, bool clk, bool data) {
    lineAtnLow = atn;
    lineClkLow = clk;
    lineDataLow = data;
    map.via1.setBusInputs(atn, clk, data);
    linesValid = true;
}

void D1541::lineChanged(BusLine line, bool asserted) {
    // The change is made on copies, so the stored levels still hold the old state for the edge
    // test below.
    bool atn = lineAtnLow, clk = lineClkLow, data = lineDataLow;
    bool& level = line == BusLine::Atn ? atn : line == BusLine::Clk ? clk : data;
    if (linesValid && asserted == level) return;
    level = asserted;
    // Must be worked out before applyLines overwrites lineAtnLow. Only the step from released to
    // asserted counts, and the shift register is reset after VIA 1 has seen the new level.
    const bool newlyAsserted = line == BusLine::Atn && asserted && !lineAtnLow;
    applyLines(atn, clk, data);
    if (newlyAsserted) map.via1.resetShiftIn();
}

void D1541::busCommand(BusCommand command) {
    switch (command) {
        case BusCommand::Listen:
            openListenChannel();
            driveStatus = DriveStatus::READY;
            break;
        case BusCommand::Talk:
            listening = false;
            talking = true;
            listenActive = false;
            talkActive = true;
            talkReset = false;
            receiving = false;
            byteCount = 0;
            lastCommandByte = 0;
            driveStatus = DriveStatus::READY;
            setClk(false);
            break;
        // UNTALK and UNLISTEN both end the addressed channel.
        case BusCommand::Untalk:
            talking = false;
            talkActive = false;
            endChannel();
            break;
        case BusCommand::Unlisten:
            listening = false;
            listenActive = false;
            endChannel();
            setData(false);
            break;
    }
}

// Leaves the talk and listen flags to the caller and puts the drive back to waiting for a
// secondary address.
void D1541::endChannel() {
    receiving = false;
    byteCount = 0;
    lastCommandByte = 0;
    awaitingSecondary = true;
    secondaryReceived = false;
    secondaryAddress = 255;
    driveStatus = DriveStatus::IDLE;
}

int D1541::onSecondaryAddress(uint8_t secondary) {
    takeSecondary(secondary);
    // Channel 0 is the one LOAD uses and channel 1 the one SAVE uses; others, such as 2 or 15,
    // give READY.
    driveStatus = secondary == 0 ? DriveStatus::READING : secondary == 1 ? DriveStatus::WRITING : DriveStatus::READY;
    return int(driveStatus);
}

void D1541::diskInserted(const std::string& path) {
    (void)path;
    resetForNewDisk();
    diskSurface.writeProtect = false;
    insertSurface();
    mountFailed = 0;
    driveStatus = DriveStatus::READY;
    map.via2.clearByteReady();
}

void D1541::diskTakenOut() {
    emptySurface();
    prevLed = false;
    mountFailed = 0;
}

void D1541::noteByteRead(uint8_t value) {
    // A sliding window: the oldest byte drops out at the front and the new one joins at the end,
    // so a header is recognised at whatever byte it starts.
    std::copy(recentBytes.begin() + 1, recentBytes.end(), recentBytes.begin());
    recentBytes.back() = value;
    uint8_t header[8];
    // Ten GCR bytes are two groups of five, each decoding to four bytes. Most windows are not
    // headers, and one that fails to decode leaves the shown position alone.
    if (!GCRCodec::decodeGroup(recentBytes.data(), header) || !GCRCodec::decodeGroup(recentBytes.data() + 5, header + 4))
        return;
    const uint8_t sector = header[2];
    const uint8_t track = header[3];
    // A header starts with $08, then a checksum, the XOR of sector, track and the two ID bytes.
    // Sector 5 on track 18 with ID bytes $41 and $42 gives $05 ^ $12 ^ $41 ^ $42 = $14.
    if (header[0] != 0x08 || header[1] != uint8_t(sector ^ track ^ header[4] ^ header[5])) return;
    if (track < 1 || track > GCRDiskSurface::kTracks) return;
    // Headers count tracks from 1 and the display field from 0, so track 18 is stored as 17, as
    // after a reset. The range test above keeps track 0 from wrapping to 255.
    shownTrack = uint8_t(track - 1);
    shownSector = sector;
}

void D1541::indicators(std::vector<IndicatorLampView>& lamps) const {
    lamps.clear();
    lamps.push_back({"PWR", hasDisk(), 0});
    lamps.push_back({"ACT", map.via2.led, 1});
}

// D1541State is a friend of the class, so saving and loading can reach the private memory map and
// header window.
void D1541::writeModelState(StateWriter& writer) const { D1541State::save(*this, writer); }

bool D1541::readModelState(const ChunkHeader& header, StateReader& reader) {
    return D1541State::load(*this, header, reader);
}

// The 1541 leaves SRQ and the interrupt line to its next cycle.
void D1541::resumeAfterLoad() { takeStoredLines(); }
