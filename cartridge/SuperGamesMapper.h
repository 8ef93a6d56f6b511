#pragma once

#include "cartridge/CartridgeMapper.h"

// Super Games: a write to I/O2 ($DF00-$DFFF: the latch decodes no lower address bits) picks a 16 KB
// bank (bits 0-1), switches the cartridge off (bit 2) and can lock the register (bit 3) until the
// machine's power is cycled.
class SuperGamesMapper : public CartridgeMapper {
public:
    SuperGamesMapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;
    void powerOn() override;

    uint8_t bank = 0;
    bool off = false;
    bool locked = false;
};
