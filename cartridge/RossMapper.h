#pragma once

#include "cartridge/CartridgeMapper.h"

// Ross: a write to $DF00 switches the cartridge off; on a 32 KB image a write to $DE00 selects the
// second 16 KB bank.
class RossMapper : public CartridgeMapper {
public:
    RossMapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

    uint8_t bank = 0;
    bool disabled = false;
};
