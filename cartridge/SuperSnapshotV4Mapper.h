#pragma once

#include <cstdint>

#include "cartridge/SuperSnapshotMapper.h"

// Super Snapshot V4: a control register at $DF00, a counting register at $DF01 that switches the
// 8 KB cartridge RAM in when written one lower and out when written one higher, and 256 bytes of
// that RAM always at $DE00. Freeze maps bank 0 in Ultimax mode with the RAM at $8000; a $DF00 write
// whose bit 1 rises ends the freeze and brings back the registers of the first Freeze.
class SuperSnapshotV4Mapper : public SuperSnapshotMapper {
public:
    SuperSnapshotV4Mapper() { chunkTag = "SSS4"; }

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

    struct Registers {
        uint8_t control = 0;
        uint8_t df01 = 0;
        uint8_t previousControl = 0;
        uint8_t counter = 0;
        uint8_t bank = 0;
        bool off = false;
        bool ramAtRoml = false;
        bool sixteen = true;
        bool release = false;

        // The control table for a $DF00 write of `value`; the release bit compares with the previous control.
        void writeControl(uint8_t value);
        // The $DF01 rule: one lower switches the RAM in, one higher out again.
        void count(uint8_t value);
        // Everything the four stored bytes decide, as after a state load or the end of a freeze.
        void decodeStored();
    };

    Registers regs;
    Registers saved;
    bool frozen = false;

protected:
    // The first Freeze keeps the registers a later release brings back.
    void enterFreeze() override;
    void leaveFreeze() override { frozen = false; }
    bool ramAtRomlWhileFrozen() const override { return true; }
};
