#pragma once

#include <cstdint>

#include "cartridge/ActionReplayMapper.h"

// Atomic Power (Nordic Power): the Action Replay's register and RAM with one more mode. RAM
// selected with the "off" lines ($22) gives 16K with the bank's ROM at $8000 and the RAM at
// $A000-$BFFF: the one mapping the Action Replay's modes lack ($21 already gives the RAM at $8000
// with the ROM above). There the writes to $8000 go to the board's RAM only and those to $A000 to
// the cartridge RAM only. Its register stays writable after bit 2 switched it off.
class AtomicPowerMapper : public ActionReplayMapper {
public:
    AtomicPowerMapper() { chunkTag = "ATPW"; }

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

protected:
    Lines modeLines() const override;
    RamPlacement ramPlacement() const override;
    bool acceptsWhileKilled() const override { return true; }

private:
    bool ramAbove() const { return !frozen && (control & 0x27) == 0x22; }
};
