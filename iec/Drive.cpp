/*
 * Holds the behaviour drive models share by default: refusing saved state, reporting bus state,
 * loading a disk and returning to idle. Resetting is split in two, since resetHandshake changes
 * only internal state and releaseBusLines only the lines, so a full return to idle takes both.
 */
#include "iec/Drive.h"

#include "iec/DriveMedia.h"

Drive::~Drive() = default;

bool Drive::loadState(const ChunkHeader& header, StateReader& reader) {
    (void)header;
    (void)reader;
    // A model that does not override this accepts no chunk.
    return false;
}

// The Low fields come from the virtual line queries, so a model's overrides show through; the Out
// fields are the drive's own stored outputs.
DriveBusSnapshot Drive::debugSnapshot() const {
    DriveBusSnapshot snapshot;
    snapshot.atnLow = atnLow();
    snapshot.clkLow = clkLow();
    snapshot.dataLow = dataLow();
    snapshot.srqLow = srqLow();
    snapshot.atnOut = atnOut;
    snapshot.clkOut = clkOut;
    snapshot.dataOut = dataOut;
    snapshot.srqOut = srqOut;
    snapshot.mode = handshake.mode;
    snapshot.listening = listening;
    snapshot.talking = talking;
    snapshot.secondaryAddress = secondaryAddress;
    snapshot.shift = shift;
    snapshot.bits = bits;
    snapshot.waitingForAck = handshake.waitingForAck;
    snapshot.ackEdgeCountdown = handshake.ackEdgeCountdown;
    snapshot.swallowFalling = handshake.swallowFalling;
    snapshot.waitingForClkRelease = handshake.waitingForClkRelease;
    snapshot.prevClkLevel = handshake.prevClkLevel;
    snapshot.ackHold = handshake.ackHold;
    snapshot.byteAckHold = handshake.byteAckHold;
    snapshot.ackDelay = handshake.ackDelay;
    snapshot.talkQueueLength = handshake.talkQueue.size();
    return snapshot;
}

bool Drive::loadDisk(const std::string& path) { return DriveMedia::load(*this, path); }

void Drive::resetHandshake() {
    handshake.clear();
    listening = talking = false;
    secondaryAddress = 255;
    shift = 0;
    bits = 0;
}

void Drive::releaseBusLines() {
    setClk(false);
    setData(false);
    setSrq(0);
    // A drive not attached to a bus still releases its own lines.
    if (bus != nullptr) bus->endTalkAndListen();
}
