#pragma once

#include "cartridge/CartridgeMapper.h"

// C64 Game System / System 3: a write to $DE00-$DEFF picks the bank by the address's low byte;
// a read there switches the cartridge off until it is attached again.
class C64GameSystemMapper : public CartridgeMapper {
public:
    C64GameSystemMapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

    uint8_t bank = 0;
};
