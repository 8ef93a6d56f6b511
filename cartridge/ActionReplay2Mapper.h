#pragma once

#include <cstdint>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasButton.h"

// Action Replay 2: any write to $DE00 picks bank bit 0 in 8K mode and switches on; any write to
// $DF00 switches off. Freeze (its only button) pulses NMI and shows bank 1 once the interrupt's
// three stack pushes are made.
class ActionReplay2Mapper : public CartridgeMapper, public IHasButton {
public:
    ActionReplay2Mapper() { chunkTag = "A2RP"; }

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;
    // The register sits on the reset line: 8K with bank 0 after every reset, as at power-up.
    void resetLine() override;

    int buttonCount() const override { return 1; }
    std::string buttonName(int index) const override { return index == 0 ? "Freeze" : ""; }
    void pressButton(int index) override;

    uint8_t control = 0;
    uint8_t bank = 0;
    bool enabled = true;
    bool frozen = false;
    uint8_t currentBank = 0;
    uint8_t savedControl = 0;
    uint8_t savedBank = 0;

private:
    bool apply();
    void switchToFreeze() override;
};
