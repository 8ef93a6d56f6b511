#pragma once

#include <cstdint>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasButton.h"

// The older Action Replays (versions 3 and 4): one latch at $DE00 whose bits give bank and lines;
// bit 2 switches the cartridge off and locks the latch until Freeze or Reset. Freeze pulses NMI
// and, after the interrupt's three stack pushes, loads the latch with 3; Reset loads it with 0. A
// version differs in how it reads the latch, where its banks lie and whether a write ends a freeze.
class ActionReplayLatchMapper : public CartridgeMapper, public IHasButton {
public:
    bool reapply() override { return apply(); }
    void writeIO(uint16_t address, uint8_t value) override;

    int buttonCount() const override { return 2; }
    std::string buttonName(int index) const override;
    void pressButton(int index) override;
    // The reset line loads the latch with 0 and ends a freeze.
    void resetLine() override;

    uint8_t control = 0;
    uint8_t bank = 0;
    bool disabled = false;
    bool exromLevel = false;
    bool gameLevel = true;
    bool frozen = false;
    uint8_t currentBank = 0;
    uint8_t savedControl = 0;
    uint8_t savedBank = 0;

protected:
    struct Latch {
        uint8_t bank = 0;
        bool exrom = false, game = true;
    };
    // Bank and line levels the latch value gives (bit 2, off, is common to all).
    virtual Latch read(uint8_t value) const = 0;
    virtual bool writeEndsFreeze() const = 0;
    // Decodes `control` into the fields.
    void decode();
    bool apply();
    void switchToFreeze() override;

private:
    void load(uint8_t value);
};
