#pragma once

#include "cartridge/CartridgeMapper.h"

// Magic Formel: I/O2 shows one of its 8 KB $E000 chips in Ultimax mode, I/O1 hides the cartridge.
class MagicFormelMapper : public CartridgeMapper {
public:
    MagicFormelMapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

    bool visible = true;
    uint8_t bank = 0;
};
