#pragma once

#include "cartridge/CartridgeMapper.h"

// Comal 80: a write to $DE00-$DEFF picks one of four 16 KB banks by the value's low two bits.
class Comal80Mapper : public CartridgeMapper {
public:
    Comal80Mapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

    uint8_t bank = 0;
};
