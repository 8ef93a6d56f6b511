#pragma once

#include <cstdint>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasButton.h"

// Action Replay 4: $DE00 bits 0 and 4 pick one of four banks, bits 1 and 3 the mode, bit 2
// disables the register until Freeze or Reset; $DF00-$DFFF shows the bank's first page.
class ActionReplay4Mapper : public CartridgeMapper, public IHasButton {
public:
    ActionReplay4Mapper() { chunkTag = "A4RP"; }

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;

    int buttonCount() const override { return 2; }
    std::string buttonName(int index) const override;
    void pressButton(int index) override;

    uint8_t control = 0;
    uint8_t bank = 0;
    bool gameLevel = false;
    bool exromLevel = true;
    bool disabled = false;
    bool frozen = false;
    uint8_t currentBank = 0;
    uint8_t savedControl = 0;
    uint8_t savedBank = 0;

private:
    void decode();
    bool apply();
};
