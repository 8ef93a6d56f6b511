#pragma once

#include <cstdint>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasButton.h"

// Freeze Frame: a read of I/O1 shows its 8 KB ROM in 8K mode, a read of I/O2 switches it off, and
// Freeze shows the ROM in Ultimax mode (also at $E000) until the next such read.
class FreezeFrameMapper : public CartridgeMapper, public IHasButton {
public:
    FreezeFrameMapper() { chunkTag = "FZFM"; }

    static constexpr uint8_t kOff = 0, kEightK = 1, kUltimax = 2;

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t /*address*/, uint8_t /*value*/) override {}
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;
    // The flip-flop sits on the reset line: the ROM shows in 8K after every reset, as it must at
    // power-up for the cartridge to start.
    void resetLine() override { setMode(kEightK); }

    int buttonCount() const override { return 1; }
    std::string buttonName(int index) const override { return freezerButtonName(index, 1); }
    void pressButton(int index) override;

    uint8_t mode = kEightK;

private:
    bool setMode(uint8_t newMode);
};
