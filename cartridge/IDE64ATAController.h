#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

class IDE64BlockDevice;

// The IDE64's ATA task file at $DE20-$DE2F with its 16-bit data latch at $DE30/$DE31. Register
// strobes take their byte from the latch, never from the value written to the strobe. Every command
// finishes inside the register write that issues it; failures end in the abort status ($51/$04).
class IDE64ATAController {
public:
    static constexpr uint16_t kBufferSize = 512;

    IDE64ATAController();

    void attachDevice(int index, IDE64BlockDevice* device);
    void reset();
    int readRegister(uint16_t address);
    void writeRegister(uint16_t address, uint8_t value);

    void saveState(StateWriter& writer) const;
    // All or nothing: a payload that does not read or whose transfer fields are out of range
    // changes nothing.
    bool loadState(StateReader& reader);

    uint8_t statusValue() const { return status; }
    uint8_t errorValue() const { return error; }
    uint8_t taskFileByte(int index) const { return taskFile[static_cast<size_t>(index & 15)]; }

private:
    enum Phase : uint8_t { kIdle = 0, kIdentify = 1, kReading = 2, kWriting = 3 };

    IDE64BlockDevice* selectedDevice() const;
    bool usable(const IDE64BlockDevice* device) const;
    uint8_t readyStatus() const;
    void goIdle(uint8_t idleStatus = 0x50, uint8_t idleError = 0x00);
    void abort() { goIdle(0x51, 0x04); }
    void startTransfer(uint8_t newPhase, uint8_t newDirection);
    uint32_t computeLba() const;
    uint32_t requestedCount() const;
    void executeCommand();
    void commandRead();
    void commandWrite();
    void commandInitialize();
    void commandIdentify();
    void nextReadSector();
    void commitWriteSector();
    void buildIdentify();
    void writeDeviceControl(uint8_t value);
    void restoreTaskDefaults();

    std::array<IDE64BlockDevice*, 2> devices{};
    IDE64BlockDevice* currentDevice = nullptr;
    std::array<uint8_t, 16> taskFile{};
    uint8_t latchLow = 0;
    uint8_t latchHigh = 0;
    uint8_t lastRegister = 0;
    uint8_t phase = kIdle;
    uint8_t direction = 0;
    uint8_t status = 0;
    uint8_t error = 0x01;
    uint16_t bufferPos = 0;
    uint16_t bufferEnd = 0;
    uint32_t currentLba = 0;
    uint16_t sectorsRemaining = 0;
    std::array<uint8_t, kBufferSize> buffer{};
    uint16_t translationCylinders = 0;
    uint8_t translationHeads = 16;
    uint8_t translationSectors = 63;
    uint16_t seekCylinder = 0;
    uint8_t seekHead = 0;
};
