#pragma once

#include <array>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasSwitch.h"

// EasyFlash: up to 64 banks of 16 KB chosen at $DE00, the lines driven by the control register at
// $DE02, 256 bytes of RAM at $DF00-$DFFF. Both registers are write-only and the reset line clears
// them. $DE02 bit 1 pulls EXROM low; bit 2 hands GAME to bit 0, and while it is clear the boot
// jumper drives GAME: in "Boot" it pulls GAME low, so a reset starts in Ultimax from bank 0's
// $E000 half. The flash is only read: nothing is ever written back.
class EasyFlashMapper : public CartridgeMapper, public IHasSwitch {
public:
    static constexpr uint8_t kInitialControl = 5;

    EasyFlashMapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    void powerOn() override;

    int switchCount() const override { return 1; }
    std::string switchName(int index) const override { return index == 0 ? "Boot jumper" : ""; }
    int positionCount(int index) const override { return index == 0 ? 2 : 0; }
    int position(int index) const override { return index == 0 && !bootJumper ? 1 : 0; }
    std::string positionName(int index, int position) const override;
    void setPosition(int index, int position) override;

    // Stores the control value and drives the lines from it.
    void control(uint8_t value);

    uint8_t controlValue = kInitialControl;
    std::array<uint8_t, 256> ioRam{};
    uint8_t bank = 0;
    bool bootJumper = true;
};
