#pragma once

#include <vector>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/SerialEEPROM93C86.h"

// GMod2: 512 KB of flash shown at $8000-$9FFF one 8 KB bank at a time, a 2 KB serial EEPROM, and
// one control register at $DE00 (bank in bits 0-5, EEPROM data in/clock/select in bits 4/5/6,
// bit 6 also releasing EXROM, bit 7 enabling flash writes). Flash and EEPROM live in the
// ".cartpersist" file beside the image.
class GMod2Mapper : public CartridgeMapper {
public:
    static constexpr size_t kFlashSize = 524288;
    static constexpr uint32_t kFileVersion = 1;

    GMod2Mapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;
    // The reset line clears the register: bank 0, EXROM pulled low, EEPROM deselected, flash writes off.
    void resetLine() override;
    bool hasPersistentData() const override { return true; }
    bool savePersistentData(const std::string& path) override;
    bool loadPersistentData(const std::string& path) override;
    bool handlesRomWrite(uint16_t address) override;
    // While select and write enable are both set, $8000-$9FFF belong to the flash whatever the
    // PLA makes of the lines: bit 6 releases EXROM, so the 8K view would otherwise show RAM there.
    bool handlesAddress(uint16_t address) override;

    void applyControl();
    void loadFlashFromChips();
    void flashCommand(uint16_t address, uint8_t value);
    void programByte(uint16_t address, uint8_t value);
    void eraseSector(uint16_t address);
    void eraseChip();

    SerialEEPROM93C86 eeprom;
    uint8_t flashIdMode = 0;
    uint8_t flashCommandState = 0;
    std::vector<uint8_t> flash;
    bool flashModified = false;
    bool flashLoaded = false;
    uint8_t bank = 0;
    uint8_t control = 0;
    uint8_t controlBank = 0;
    bool eepromDataIn = false;
    bool eepromClock = false;
    bool eepromSelect = false;
    bool exromBit = false;
    bool flashWriteEnable = false;

private:
    void decode(uint8_t value);
    bool flashReady();
    void resetCommand();
    bool flashArmed() const { return eepromSelect && flashWriteEnable; }
    // The bank now in the ROML buffer, or -1: placing it again copies nothing.
    int placedBank = -1;
};
