#pragma once

#include "cartridge/CartridgeMapper.h"

// The ordinary 8K, 16K and Ultimax cartridges: ROM only, no registers, lines fixed by the image.
class GenericMapper : public CartridgeMapper {
public:
    // Any nested chunk is accepted unread: the kind has no state of its own.
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    // Places the port's current bank again (the lowest bank of the image, or the saved one).
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    // A 16 KB chip at $8000 fills ROML and ROMH; otherwise chips of 8 KB or less at $8000-$9FFF fill
    // ROML and those at $A000-$BFFF or $E000-$FFFF ROMH, which shows at $A000 in 16K and at $E000 in
    // Ultimax. Other chips are not used.
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

private:
    bool placeChip(const ChipPacket& chip) const;
    // A RAM packet's RAM answers on the chip select of its load address: ROML for $8000-$9FFF,
    // ROMH for $A000-$BFFF and $E000-$FFFF. Like ROM it is read in every mode that shows it; the
    // computer selects it for a write only in Ultimax.
    void placeRam() const;
};
