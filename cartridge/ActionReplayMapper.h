#pragma once

#include <cstdint>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasButton.h"

// Action Replay: a control register at $DE00 picks bank, lines and the 8 KB cartridge RAM; Freeze
// maps bank 0 in Ultimax mode and pulses NMI, and a control write with bit 6 set ends the freeze.
class ActionReplayMapper : public CartridgeMapper, public IHasButton {
public:
    ActionReplayMapper() { chunkTag = "ARPY"; }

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
    uint8_t currentBank = 0;
    bool controlReadable = false;
    bool ramActive = false;
    bool frozen = false;
    // Control and bank of the moment of the first Freeze; kept and saved, they drive nothing.
    uint8_t savedControl = 0;
    uint8_t savedBank = 0;

private:
    struct Decoded {
        bool disabled = false, ram = false, release = false;
        uint8_t bank = 0;
        bool exromBit = false, gameBit = false;
    };
    static Decoded decode(uint8_t value);
    void apply();
    void freeze();
    void reset();

    Decoded decoded;
};
