#pragma once

#include <cstdint>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasButton.h"

// Final Cartridge Plus: runs in Ultimax mode with a control register in I/O2. Bit 4 clear switches
// the ROM off, bit 7 hides the register; bits 5 and 6 are kept for the state only.
class FinalCartridgePlusMapper : public CartridgeMapper, public IHasButton {
public:
    FinalCartridgePlusMapper() { chunkTag = "FCPL"; }

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

    int buttonCount() const override { return 2; }
    std::string buttonName(int index) const override;
    void pressButton(int index) override;

    uint8_t hidden = 0;  // bit 7 of the last control value, in place
    bool romOff = false;
    bool bit6 = false;
    bool bit5Clear = false;

private:
    bool loadFromLargeChip() const;
};
