#pragma once

#include <cstdint>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasButton.h"
#include "cartridge/IHasSwitch.h"

// Expert: 8 KB of cartridge RAM and no ROM. Its three-position switch shows the RAM at $8000 in
// 8K mode ("ON", "PRG") or hides it ("OFF"). Freeze pulls NMI and, once the interrupt entry has
// pushed its three bytes, maps the RAM at $8000 and $E000 in Ultimax mode for the vector fetch that
// follows: a fixed span from the press would miss the vector behind a long instruction or a bad
// line's stall.
class ExpertMapper : public CartridgeMapper, public IHasSwitch, public IHasButton {
public:
    ExpertMapper() {
        chunkTag = "EXPT";
        needsTick = true;
        // Its RAM select comes from the address lines, not from ROML: in "PRG" a program is loaded
        // straight into it in 8K mode.
        decodesRamWrites = true;
    }

    // The Ultimax mapping lasts the last push's cycle and the vector's two reads.
    static constexpr int32_t kVectorCycles = 3;
    static constexpr uint8_t kOff = 0, kOn = 1, kPrg = 2;

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t /*address*/) override { return -1; }
    void writeIO(uint16_t /*address*/, uint8_t /*value*/) override {}
    // Places no chip; the lines and RAM follow the switch from attachment on.
    bool loadBank(uint8_t /*bank*/) override { return reapply(); }
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;
    void tick(uint32_t cycles) override;
    // The reset line ends the freeze mapping; the switch decides again.
    void resetLine() override;

    int switchCount() const override { return 1; }
    std::string switchName(int index) const override { return index == 0 ? "Expert Switch" : "Switch"; }
    int positionCount(int index) const override { return index == 0 ? 3 : 0; }
    int position(int index) const override { return index == 0 ? switchPosition : 0; }
    void setPosition(int index, int newPosition) override;
    std::string positionName(int index, int which) const override;

    int buttonCount() const override { return 2; }
    std::string buttonName(int index) const override { return freezerButtonName(index, buttonCount()); }
    void pressButton(int index) override;

    uint8_t switchPosition = kOff;
    bool frozen = false;
    int32_t countdown = kVectorCycles;

protected:
    void switchToFreeze() override;
};
