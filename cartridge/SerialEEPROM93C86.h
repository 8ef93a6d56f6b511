#pragma once

#include <array>
#include <cstdint>

#include "cartridge/IEEPROMDevice.h"

// A 93C86 Microwire EEPROM in its 8-bit organisation: 2048 one-byte cells, commands of a start
// bit, a 2-bit opcode and an 11-bit address clocked in on rising edges while chip select is high.
// Writes and erases finish at once, so the device reads ready (1) as soon as it waits for a frame.
class SerialEEPROM93C86 : public IEEPROMDevice {
public:
    static constexpr uint16_t kCells = 2048;
    enum Mode : uint32_t { Idle = 0, Read = 1, Write = 2, WriteAll = 7 };

    SerialEEPROM93C86() { cells.fill(0xFF); }

    void reset() override;
    void setChipSelect(bool level) override;
    void setClock(bool level) override;
    void setDataIn(bool level) override;
    bool dataOut() const override;
    void saveState(StateWriter& writer) const override;
    // Reads into a copy and takes it only when every field read and makes sense: an address past
    // the cells or an unknown mode refuses the payload and changes nothing.
    bool loadState(StateReader& reader) override;
    bool writeContents(std::ostream& out) const override;
    bool readContents(std::istream& in) override;

    std::array<uint8_t, kCells> cells{};
    uint32_t mode = Idle;
    uint16_t address = 0;
    uint16_t outShift = 0;
    uint32_t outBits = 0;
    bool writeEnabled = false;
    bool commandActive = false;
    bool dummyPending = false;
    bool chipSelect = false;
    bool clock = false;
    bool dataIn = false;
    bool outputBit = false;
    uint32_t shiftIn = 0;
    uint32_t bitCount = 0;
    bool previousClock = false;

private:
    void endCommand();
    void onRisingEdge();
    void sendReadBit();
    void executeCommand();
    void fillAll(uint8_t value);
};
