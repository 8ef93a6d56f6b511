#pragma once

#include "cartridge/CartridgeMapper.h"

// Super Zaxxon: the 4 KB ROML chip shows twice at $8000-$9FFF; reading $8000-$8FFF selects the first
// $A000 bank, $9000-$9FFF the second.
class SuperZaxxonMapper : public CartridgeMapper {
public:
    SuperZaxxonMapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;
    bool handlesRomRead(uint16_t address) override;

    uint8_t bank = 0;
    bool placed = false;
};
