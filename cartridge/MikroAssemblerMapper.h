#pragma once

#include "cartridge/CartridgeMapper.h"

// Mikro Assembler: an 8K cartridge that also shows its ROM's last 512 bytes at $DE00-$DFFF.
class MikroAssemblerMapper : public CartridgeMapper {
public:
    MikroAssemblerMapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

};
