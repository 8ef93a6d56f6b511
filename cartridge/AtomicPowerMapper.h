#pragma once

#include <cstdint>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasButton.h"

// Atomic Power: the Action Replay register layout, always writable; a write with bit 6 set ends a
// freeze by bringing back the control value of the moment of Freeze.
class AtomicPowerMapper : public CartridgeMapper, public IHasButton {
public:
    AtomicPowerMapper() { chunkTag = "ATPW"; }

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;

    int buttonCount() const override { return 2; }
    std::string buttonName(int index) const override;
    void pressButton(int index) override;

    static constexpr uint8_t kNoBank = 255;

    uint8_t control = 0;
    bool frozen = false;
    uint8_t savedControl = 0;
    uint8_t savedBank = 0;
    uint8_t currentBank = kNoBank;
    uint8_t lastPlacedBank = kNoBank;
    bool ramActive = false;

private:
    bool gameBit() const { return (control & 0x01) != 0; }
    bool exromBit() const { return (control & 0x02) != 0; }
    bool disabled() const { return (control & 0x04) != 0; }
    uint8_t bank() const { return static_cast<uint8_t>((control >> 3) & 3); }
    bool ramBit() const { return (control & 0x20) != 0; }
};
