#pragma once

#include <cstdint>

#include "cartridge/SuperSnapshotMapper.h"

// Super Snapshot V5: one control register in I/O1 picks mode, bank (bits 2, 4) and whether the
// cartridge answers at all (bit 3). Freeze writes control 0, which is Ultimax with bank 0.
class SuperSnapshotV5Mapper : public SuperSnapshotMapper {
public:
    SuperSnapshotV5Mapper() { chunkTag = "SSV5"; }

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

    uint8_t control = 0;
    bool enabled = true;
    bool exromLevel = true;
    bool gameLevel = true;
    uint8_t bank = 0;

protected:
    // Freeze writes control 0.
    void enterFreeze() override;
    // The register clears with the reset line, as a freeze clears it: Ultimax with bank 0, a
    // disabled cartridge enabled again.
    void leaveFreeze() override { enterFreeze(); }

private:
    void decode();
};
