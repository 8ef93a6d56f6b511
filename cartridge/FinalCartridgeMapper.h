#pragma once

#include <cstdint>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasButton.h"

// The first Final Cartridge: 16 KB in 16K mode, switched off by any access to I/O1 and on again by
// any access to I/O2. Both areas show the last page of ROML.
class FinalCartridgeMapper : public CartridgeMapper, public IHasButton {
public:
    FinalCartridgeMapper() { chunkTag = "FC10"; }

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;
    // The reset line sets the flip-flop: the cartridge starts in 16K, as after its own Reset button.
    void resetLine() override;

    int buttonCount() const override { return 2; }
    std::string buttonName(int index) const override;
    void pressButton(int index) override;

    bool enabled = true;

private:
    // An access to I/O1 switches the cartridge off, one to I/O2 on.
    void switchBy(uint16_t address);
};
