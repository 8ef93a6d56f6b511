#pragma once

#include "cartridge/CartridgeMapper.h"

// Rex Utility: reading $DF00-$DFBF switches it off, reading $DFC0-$DFFF back on in 8K mode.
class RexUtilityMapper : public CartridgeMapper {
public:
    RexUtilityMapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

    bool on = true;

private:
    bool placeRom() const;
    void showLines() const;
};
