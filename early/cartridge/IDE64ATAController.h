#pragma once

#include <array>
#include <cstdint>

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

class IDE64BlockDevice;

// The IDE64's ATA task file at $DE20-$DE2F and its data port at $DE30/$DE31. This revision's
// controller has two device slots that nothing fills, so every command it is given ends in the abort
// state; its status values lack the seek-complete bit ($40 ready, $48 data request, $41 error).
class IDE64ATAController {
public:
    static constexpr uint16_t kBufferSize = 512;
    static constexpr uint8_t kReady = 0x40;
    static constexpr uint8_t kDataRequest = 0x48;
    static constexpr uint8_t kError = 0x41;
    enum Phase : uint8_t { kIdle = 0, kIdentify = 1, kReading = 2, kWriting = 3 };
    enum Direction : uint8_t { kNone = 0, kToHost = 1, kFromHost = 2 };

    IDE64ATAController() { buffer.fill(0xFF); }

    // The mapper never calls this; a test puts a device behind the controller with it.
    void attachDevice(int index, IDE64BlockDevice* device);
    void reset();
    // $DE20-$DE31 only.
    int readRegister(uint16_t address);
    void writeRegister(uint16_t address, uint8_t value);

    void saveState(StateWriter& writer) const;
    // Reads the controller's part of the "ID64" chunk into this (a staging copy): false for a short
    // payload or transfer fields the 512-byte buffer cannot hold.
    bool loadState(StateReader& reader);

    uint8_t statusValue() const { return status; }
    uint8_t errorValue() const { return error; }

private:
    IDE64BlockDevice* selectedDevice() const;
    static bool usable(const IDE64BlockDevice* device);
    void abort();
    void endTransfer();
    void beginBuffer(uint8_t newPhase, uint8_t newDirection);
    uint32_t requestedLba() const;
    void execute(uint8_t command);
    void nextSector();
    void sectorWritten();

    std::array<IDE64BlockDevice*, 2> devices{};
    IDE64BlockDevice* currentDevice = nullptr;
    std::array<uint8_t, 16> taskFile{};
    uint8_t latch30 = 0;
    uint8_t latch31 = 0;
    uint8_t phase = kIdle;
    uint8_t direction = kNone;
    uint8_t status = kReady;
    uint8_t error = 0;
    std::array<uint8_t, kBufferSize> buffer{};
    uint16_t position = 0;
    uint16_t size = 0;
    uint32_t lba = 0;
    uint16_t remaining = 0;
};
