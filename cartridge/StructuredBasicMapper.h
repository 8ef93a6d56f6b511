/*
 * Declares a two-bank mapper that is switched by the address alone: readIO and writeIO both hand
 * it to touch, and the value written is ignored.
 */
#pragma once

#include "cartridge/CartridgeMapper.h"

// Structured BASIC: touching $DE00/$DE01 shows bank 0, $DE02 bank 1, $DE03 releases EXROM.
class StructuredBasicMapper : public CartridgeMapper {
public:
    StructuredBasicMapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

    // loadBank keeps only bit 0 of the number it is given.
    uint8_t bank = 0;
    void touch(uint16_t address);
};
