#pragma once

#include "cartridge/CartridgeMapper.h"

// Simon's BASIC: reading $DE00 shows only the low 8 KB (8K), writing it brings the $A000 half back (16K).
class SimonsBasicMapper : public CartridgeMapper {
public:
    SimonsBasicMapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

    bool highWanted = true;
};
