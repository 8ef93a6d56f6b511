#pragma once

#include <cstdint>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasButton.h"

// Action Replay 3: $DE00 bit 0 picks the bank, bit 3 releases EXROM (8K or off) and bit 2 disables
// the register until Freeze or Reset. A freeze ends only with Reset.
class ActionReplay3Mapper : public CartridgeMapper, public IHasButton {
public:
    ActionReplay3Mapper() { chunkTag = "A3RP"; }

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
    bool disabled = false;
    bool exromBit = true;
    bool frozen = false;
    uint8_t currentBank = 0;
    uint8_t savedControl = 0;
    uint8_t savedBank = 0;

private:
    void decode();
    bool apply();
};
