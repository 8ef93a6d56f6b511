#pragma once

#include "cartridge/CartridgeMapper.h"

// Fun Play / Power Play: a write to $DE00 picks an 8 KB bank from bits 3-5 and bit 0 of the value.
class FunPlayMapper : public CartridgeMapper {
public:
    FunPlayMapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

    uint8_t bank = 0;
};
