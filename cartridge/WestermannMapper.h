#pragma once

#include "cartridge/CartridgeMapper.h"

// Westermann learning cartridge: any read of $DF00-$DFFF switches it off for good.
class WestermannMapper : public CartridgeMapper {
public:
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

};
