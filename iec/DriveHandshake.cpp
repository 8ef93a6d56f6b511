/*
 * Puts each handshake field back to its declared starting value, dropping bytes still queued to
 * talk.
 */
#include "iec/DriveHandshake.h"

void DriveHandshake::clear() {
    ackEdgeCountdown = 0;
    swallowFalling = false;
    waitingForClkRelease = false;
    prevClkLevel = true;
    ackHold = false;
    waitingForAck = false;
    byteAckHold = false;
    ackDelay = 0;
    talkQueue.clear();
    mode = DriveIECMode::IDLE;
}
