#pragma once

#include <cstdint>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasButton.h"

// What the Super Snapshots (versions 4 and 5) share: two buttons and the bank last placed. Freeze
// maps bank 0 in Ultimax mode and pulses NMI; Reset re-applies the registers and asks for a warm
// reset. A version adds its registers and what a freeze does to them.
class SuperSnapshotMapper : public CartridgeMapper, public IHasButton {
public:
    static constexpr uint8_t kNonePlaced = 255;

    int buttonCount() const override { return 2; }
    std::string buttonName(int index) const override { return freezerButtonName(index, buttonCount()); }
    void pressButton(int index) override;
    // The reset line ends a freeze; what else it clears is the version's (leaveFreeze).
    void resetLine() override;

    uint8_t placedBank = kNonePlaced;

protected:
    // The registers' part of Freeze, before bank 0 and the Ultimax lines are placed.
    virtual void enterFreeze() = 0;
    // The registers' part of the reset line, before they are applied again.
    virtual void leaveFreeze() {}
    // True where the cartridge RAM shows at $8000 during a freeze.
    virtual bool ramAtRomlWhileFrozen() const { return false; }
};
