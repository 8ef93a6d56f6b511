#pragma once

#include "cartridge/CartridgeMapper.h"

// Ocean's bank-switched games: a write to $DE00-$DEFF picks one of sixteen 8 KB banks; the $A000
// half comes from the chip of bank (bank OR $10).
class OceanMapper : public CartridgeMapper {
public:
    OceanMapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

    uint8_t bank = 0;
};
