#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

// The IDE64's battery-backed clock as the C64 sees it: nine BCD registers and 31 bytes of RAM behind
// a three-wire serial line (enable from $DEFB bit 1, data bit 0 of $DE5F, one clock pulse per access).
// Nothing counts time: the registers hold what was last written or loaded.
class IDE64RealTimeClock {
public:
    static constexpr size_t kRamSize = 31;
    static constexpr size_t kPersistentSize = 53;

    IDE64RealTimeClock();

    void resetSerial();
    void setChipEnable(bool level);
    void writeData(uint8_t value);
    uint8_t readData();

    uint8_t readClockRegister(int index) const;
    void writeClockRegister(int index, uint8_t value);

    void saveState(StateWriter& writer) const;
    // All or nothing; the serial counters are checked, since they become shift counts and indexes.
    bool loadState(StateReader& reader);

    bool savePersistent(const std::string& path) const;
    // A missing file is no error (true, nothing changes); a damaged one is refused whole.
    bool loadPersistent(const std::string& path);

    uint16_t yearValue() const { return year; }
    uint8_t ramByte(int index) const { return clockRam[static_cast<size_t>(index) % kRamSize]; }

private:
    enum SerialState : uint8_t { kCommand = 0, kSending = 1, kReceiving = 2, kFinished = 3 };

    bool writeProtected() const { return (control & 0x80) != 0; }
    void decodeCommand();
    uint8_t burstByte(uint8_t index) const;
    void storeReceived(uint8_t value);
    std::array<uint8_t, kPersistentSize> persistentBlock() const;

    std::array<uint8_t, kRamSize> clockRam{};
    uint8_t seconds = 0;
    uint8_t minutes = 0;
    uint8_t hours = 0;
    uint8_t dayOfWeek = 1;
    uint8_t date = 1;
    uint8_t month = 1;
    uint16_t year = 2000;
    uint8_t control = 0;
    uint8_t trickleCharger = 0;
    bool clockHalt = false;
    bool mode12Hour = false;
    bool pm = false;
    bool chipEnable = false;
    uint8_t serialState = kCommand;
    uint8_t shiftIn = 0;
    uint8_t shiftOut = 0;
    uint8_t bitCount = 0;
    uint8_t burstIndex = 0;
    uint8_t command = 0;
    uint8_t address = 0;
    bool ramAccess = false;
    bool readAccess = false;
    bool burst = false;
    bool lastOutputBit = true;
};
