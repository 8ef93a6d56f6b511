#pragma once

#include <cstdint>
#include <deque>

#include "iec/DriveTypes.h"

// The byte handshake of a drive answering the command level itself: where it stands in the
// exchange, the acknowledges it holds or owes, and the bytes it has still to talk.
class DriveHandshake {
public:
    // Back to idle with nothing held or owed.
    void clear();
    // Counts the acknowledge delay down by up to `cycles`; true when it ran out in them (the drive
    // then releases DATA and holds the byte's acknowledge no longer).
    bool elapse(uint32_t cycles) {
        for (uint32_t i = 0; i < cycles && ackDelay > 0; ++i) {
            if (--ackDelay == 0) return true;
        }
        return false;
    }

    DriveIECMode mode = DriveIECMode::IDLE;
    bool waitingForAck = false;
    int32_t ackEdgeCountdown = 0;
    bool swallowFalling = false;
    bool waitingForClkRelease = false;
    bool prevClkLevel = true;
    bool ackHold = false;
    bool byteAckHold = false;
    int32_t ackDelay = 0;
    std::deque<uint8_t> talkQueue;
};
