#pragma once

#include "cartridge/CartridgeMapper.h"

// Dinamic's games: a read of $DE00-$DE0F picks the 8 KB bank by the address's low four bits.
class DinamicMapper : public CartridgeMapper {
public:
    DinamicMapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

    uint8_t bank = 0;
};
