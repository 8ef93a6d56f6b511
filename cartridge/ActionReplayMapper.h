#pragma once

#include <cstdint>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasButton.h"

// Action Replay (versions 5 and 6): one write-only register at $DE00 and 8 KB of RAM.
//
// Bits 1-0 give the lines (00 8K, 01 16K, 10 off, 11 Ultimax), bits 3-4 the 8 KB bank of the one
// ROM, which answers ROML and ROMH alike, so 16K and Ultimax show the bank again at $A000/$E000.
// Bit 5 puts the RAM in place of the ROM at $8000 and at $DF00-$DFFF, which shows the last page of
// whatever $8000 shows in any mode, the cartridge being off included. The RAM decodes $8000-$9FFF
// itself: selected, it takes the writes there in every mode, beside the board's RAM outside
// Ultimax; with the "off" lines ($22) it still answers reads there together with the board's RAM,
// and the two chips' bytes meet on the bus (a reader sees them ORed). Bit 2 switches everything
// off until a reset. Freeze pulls NMI; after the interrupt's three stack pushes it clears the
// register and forces Ultimax with bank 0 (the processor fetches the NMI vector from the ROM) until
// a write with bit 6 set. The reset line clears the register; the RAM keeps its contents.
class ActionReplayMapper : public CartridgeMapper, public IHasButton {
public:
    ActionReplayMapper() {
        chunkTag = "ARPY";
        decodesRamWrites = true;
    }

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool handlesAddress(uint16_t address) override { return address >= 0x8000 && address < 0xA000; }
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;
    void powerOn() override;
    void resetLine() override { powerOn(); }

    int buttonCount() const override { return 2; }
    std::string buttonName(int index) const override;
    void pressButton(int index) override;

    static constexpr uint8_t kNoBank = 255;
    static constexpr uint16_t kIoWindow = 0x1F00;

    uint8_t control = 0;
    bool frozen = false;
    // Control and bank of the moment of the first Freeze; kept and saved, they drive nothing.
    uint8_t savedControl = 0;
    uint8_t savedBank = 0;
    uint8_t currentBank = kNoBank;

    bool killed() const { return (control & 0x04) != 0; }
    bool ramSelected() const { return !killed() && (control & 0x20) != 0; }
    uint8_t bank() const { return static_cast<uint8_t>((control >> 3) & 3); }

protected:
    struct Lines {
        bool exrom, game;
    };
    // The lines the register's mode bits give outside a freeze.
    virtual Lines modeLines() const;
    // Where the selected RAM answers in place of the ROM: $8000 on this cartridge.
    // `aloneAtRomh`: the writes there reach the cartridge RAM only; `sharedAtRoml`: the RAM answers
    // $8000-$9FFF beside the board's RAM while the lines leave that area to the board.
    struct RamPlacement {
        bool atRoml, atRomh;
        bool aloneAtRomh = false;
        bool sharedAtRoml = false;
    };
    virtual RamPlacement ramPlacement() const;
    // A write to $DE00 while bit 2 is set: the original cartridge ignores it until a reset.
    virtual bool acceptsWhileKilled() const { return false; }
    // Lines, RAM switch and bank from the register; places the bank when it changed or `force`.
    bool apply(bool force);
    void switchToFreeze() override;

private:
    void freeze();
    void clearRegister();
};
