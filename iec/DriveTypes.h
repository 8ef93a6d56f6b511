#pragma once

#include <cstdint>

// Drive models as saved and shown: 1 1541, 2 1571, 3 1581.
enum class DriveModel : int32_t { None = 0, D1541 = 1, D1571 = 2, D1581 = 3 };

enum class DriveStatus : int32_t { IDLE = 0, READY = 1, READING = 2, WRITING = 3, SEEKING = 4 };

// The command-level mode of a drive.
enum class DriveIECMode : int32_t { IDLE = 0, AWAITING_COMMAND = 1, TALKING = 2, LISTENING = 3 };

class DriveCIABase;
class DriveFDCBase;
class DriveMemoryBase;
class DriveVIABase;

// The chips a drive model has, as the monitor and the menu reach them; null where the model has none
// (the 1541 has two VIAs, the 1571 adds a CIA and a disk controller, the 1581 has a CIA and a controller).
struct DriveChips {
    DriveMemoryBase* memory = nullptr;
    DriveVIABase* via1 = nullptr;
    DriveVIABase* via2 = nullptr;
    DriveCIABase* cia = nullptr;
    DriveFDCBase* fdc = nullptr;
};

// A drive's view of the bus and its command-level state, for the monitor's reports.
struct DriveBusSnapshot {
    bool atnLow = false;
    bool clkLow = false;
    bool dataLow = false;
    bool srqLow = false;
    bool atnOut = false;
    bool clkOut = false;
    bool dataOut = false;
    bool srqOut = false;
    DriveIECMode mode = DriveIECMode::IDLE;
    bool listening = false;
    bool talking = false;
    int32_t secondaryAddress = -1;
    uint8_t shift = 0;
    int32_t bits = 0;
    bool waitingForAck = false;
    int32_t ackEdgeCountdown = 0;
    bool swallowFalling = false;
    bool waitingForClkRelease = false;
    bool prevClkLevel = true;
    bool ackHold = false;
    bool byteAckHold = false;
    int32_t ackDelay = 0;
    uint64_t talkQueueLength = 0;
};
