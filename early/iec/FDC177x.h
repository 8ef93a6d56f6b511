#pragma once

#include <cstdint>

#include "iec/DriveFDCBase.h"

class FloppyControllerHost;
class StateReader;
class StateWriter;

// The controller's registers and the command in flight, kept apart so a load can fill a copy and
// apply it only once the whole payload has been read.
struct FDC177xState {
    uint8_t status = 0;
    uint8_t command = 0;
    uint8_t track = 0;
    uint8_t sector = 0;
    uint8_t data = 0;
    uint8_t type = 0;
    uint8_t buffer[1024] = {};
    uint16_t sectorLength = 256;
    uint16_t index = 0;
    bool reading = false;
    bool writing = false;
    bool drq = false;
    bool intrq = false;
    int32_t countdown = 0;
    // +1 towards higher tracks, -1 towards track 0: where a plain Step goes.
    int8_t stepDirection = 1;
};

// A WD177x as a command and a countdown: Read Sector takes the whole sector from the drive at once
// and hands out its bytes after one search delay; the other commands only wait and interrupt. The
// sector length is whatever the drive memory set.
class FDC177x final : public DriveFDCBase, public FDC177xState {
public:
    static constexpr uint8_t kBusy = 0x01;
    static constexpr uint8_t kDrq = 0x02;
    static constexpr uint8_t kTrack0 = 0x04;
    static constexpr uint8_t kRecordNotFound = 0x10;
    static constexpr uint8_t kWriteProtect = 0x40;
    static constexpr int32_t kTypeOneCycles = 500;
    static constexpr int32_t kSearchCycles = 2000;
    // Version 3 keeps the whole data index (2 only its low byte).
    static constexpr uint32_t kPayloadVersion = 3;
    static constexpr uint16_t kMaxSectorLength = 1024;

    FDC177x() = default;

    bool intrqFlag() const override { return intrq; }
    bool drqFlag() const override { return drq; }
    uint16_t sectorSize() const override { return sectorLength; }
    FdcRegisterView registerView() const override;

    void setHost(FloppyControllerHost* controllerHost) { host = controllerHost; }
    void reset();

    uint8_t readRegister(uint8_t number);
    void writeRegister(uint8_t number, uint8_t value);

    // An idle controller costs one test per call.
    void tick(uint32_t cycles) {
        if (countdown <= 0 || cycles == 0) return;
        if (uint32_t(countdown) > cycles) {
            countdown -= int32_t(cycles);
            return;
        }
        countdown = 0;
        countdownEnded();
    }

    // Cycles ahead in which tick() ends no countdown.
    uint32_t quietCycles() const { return countdown > 0 ? uint32_t(countdown - 1) : UINT32_MAX; }

    static uint8_t commandType(uint8_t value);

    // No caller in the drives; kept for completeness of the chip's pins.
    void setDrq(bool on);
    void setBusy(bool on);
    void setIntrq(bool on) { intrq = on; }

    // The untagged payload inside the owning drive's chunk; a refused payload changes nothing.
    void saveState(StateWriter& writer) const;
    bool loadState(StateReader& reader);

private:
    void execute();
    void stepTrackRegister(uint8_t group);
    void countdownEnded();
    uint8_t readData();
    void writeData(uint8_t value);
    void commitSector();

    FloppyControllerHost* host = nullptr;
    void* spareLink = nullptr;
};
