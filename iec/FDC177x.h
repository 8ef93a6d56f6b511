#pragma once

#include <cstddef>
#include <cstdint>

#include "iec/DriveFDCBase.h"

class FloppyControllerHost;
class StateReader;
class StateWriter;

// The controller's registers and the command in flight; kept apart so a load can fill a copy and
// apply it only once the whole payload has been read.
struct FDC177xState {
    uint8_t status = 0;
    uint8_t command = 0;
    uint8_t track = 0;
    uint8_t sector = 0;
    uint8_t data = 0;
    uint8_t activeType = 0;
    uint32_t transferPhase = 0;
    uint8_t buffer[1024] = {};
    uint16_t sectorLength = 256;
    uint16_t dataIndex = 0;
    bool transferActive = false;
    bool writeMode = false;
    bool drq = false;
    bool intrq = false;
    int32_t busyCountdown = 0;
    uint8_t idField[6] = {};
    uint8_t idIndex = 0;
    bool idActive = false;
    uint8_t nextSectorNumber = 1;
    // +1 towards higher tracks, -1 towards track 0: where a plain Step goes.
    int8_t stepDirection = 1;
};

// A WD1770/1772 at the level of whole sectors, as the 1571 and 1581 use it. Sector bytes come from
// and go to the owning drive through FloppyControllerHost, which is asked for the track in the track
// register (the 1571 positions its head itself and only tells the controller the track). Step
// commands change that register only when their update flag is set.
class FDC177x : public DriveFDCBase, public FDC177xState {
public:
    enum Phase : uint32_t { PhaseNone = 0, PhaseFirstByte = 1, PhaseByteWaiting = 2, PhaseNextByte = 3, PhaseEnding = 4 };
    static constexpr uint8_t kBusy = 0x01;
    static constexpr uint8_t kDrq = 0x02;
    static constexpr uint8_t kTrack0 = 0x04;
    static constexpr uint8_t kRecordNotFound = 0x10;
    static constexpr uint8_t kWriteProtect = 0x40;
    static constexpr int32_t kTypeOneCycles = 500;
    static constexpr int32_t kSearchCycles = 2000;
    static constexpr int32_t kSectorByteCycles = 32;
    static constexpr int32_t kIdByteCycles = 64;
    static constexpr int32_t kEndCycles = 16;
    static constexpr uint32_t kPayloadVersion = 2;
    static constexpr uint16_t kMaxSectorLength = 1024;

    bool intrqFlag() const override { return intrq; }
    bool drqFlag() const override { return drq; }
    uint16_t sectorSize() const override { return sectorLength; }
    FdcRegisterView registerView() const override;

    void setHost(FloppyControllerHost* controllerHost) { host = controllerHost; }
    void reset();

    uint8_t readRegister(uint16_t address);
    void writeRegister(uint16_t address, uint8_t value);

    // An idle controller costs one test per call.
    void tick(uint32_t cycles) {
        while (cycles > 0 && busyCountdown > 0) {
            const uint32_t take = cycles < uint32_t(busyCountdown) ? cycles : uint32_t(busyCountdown);
            busyCountdown -= int32_t(take);
            cycles -= take;
            if (busyCountdown == 0) countdownEnded();
        }
    }

    // Cycles ahead in which tick() cannot end a countdown (and so cannot change INTRQ, DRQ or status).
    uint32_t quietCycles() const { return busyCountdown > 0 ? uint32_t(busyCountdown - 1) : UINT32_MAX; }

    static uint8_t commandType(uint8_t command);
    void executeCommand(uint8_t command);

    // CRC-CCITT as the controller computes it: polynomial $1021, MSB first, no final inversion.
    static uint16_t crc16(const uint8_t* bytes, size_t count, uint16_t crc = 0xFFFF);

    // The untagged payload inside the owning drive's chunk; a refused payload changes nothing.
    void saveState(StateWriter& writer) const;
    bool loadState(StateReader& reader);

private:
    void executeTypeOne(uint8_t command);
    void buildIdField();
    void countdownEnded();
    void endCommand();
    uint8_t readData();
    void writeData(uint8_t value);
    void finishWrite();
    uint8_t firstSectorNumber() const { return sectorLength >= 512 ? 1 : 0; }
    uint8_t sizeCode() const;

    FloppyControllerHost* host = nullptr;
};
