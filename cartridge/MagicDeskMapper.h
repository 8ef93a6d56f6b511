#pragma once

#include "cartridge/CartridgeMapper.h"

// Magic Desk and its many game clones: one register at $DE00-$DEFF picks an 8 KB bank of up to
// 128, and bit 7 switches the cartridge off. Every reset starts it in bank 0, switched on.
class MagicDeskMapper : public CartridgeMapper {
public:
    MagicDeskMapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;
    void powerOn() override;
    // The bank latch clears with the reset line: bank 0, switched on.
    void resetLine() override { powerOn(); }

    uint8_t bank = 0;
    bool disabled = false;
};
