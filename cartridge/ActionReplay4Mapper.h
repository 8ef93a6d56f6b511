#pragma once

#include "cartridge/ActionReplayLatchMapper.h"

// Action Replay 4: $DE00 bits 0 and 4 pick one of four banks, bits 1 and 3 the mode (00 8K, 10 16K,
// 11 Ultimax, 01 off); $DF00-$DFFF shows the bank's first page. Any accepted write ends a freeze.
class ActionReplay4Mapper : public ActionReplayLatchMapper {
public:
    ActionReplay4Mapper() {
        chunkTag = "A4RP";
        decode();
    }

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    int readIO(uint16_t address) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

protected:
    Latch read(uint8_t value) const override {
        return {static_cast<uint8_t>((value & 1) | ((value >> 3) & 2)), (value & 8) != 0, (value & 2) == 0};
    }
    bool writeEndsFreeze() const override { return true; }
};
