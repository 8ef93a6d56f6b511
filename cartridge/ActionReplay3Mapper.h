#pragma once

#include "cartridge/ActionReplayLatchMapper.h"

// Action Replay 3: $DE00 bit 0 picks the bank, bit 3 releases EXROM (8K or off); GAME stays
// released. A freeze ends only with Reset.
class ActionReplay3Mapper : public ActionReplayLatchMapper {
public:
    ActionReplay3Mapper() {
        chunkTag = "A3RP";
        decode();
    }

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    int readIO(uint16_t /*address*/) override { return -1; }
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

protected:
    Latch read(uint8_t value) const override {
        return {static_cast<uint8_t>(value & 1), (value & 8) != 0, true};
    }
    bool writeEndsFreeze() const override { return false; }
};
