#pragma once

#include <cstdint>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasButton.h"

// Final Cartridge III: a control register at exactly $DFFF picks one of four 16 KB banks (bits 0-1)
// and the lines (bit 4 EXROM, bit 5 GAME, both set: off); a write with bit 6 clear pulses the NMI,
// and a write with bit 7 set hides the register: later writes are ignored until the reset line or
// Freeze. Freeze forces the register to Ultimax with bank 0 ($10) and pulses the NMI; the handler's
// next write sets the mapping again, which is how the freezer returns to the program. I/O space
// shows the last 512 bytes of the bank's chip.
class FinalCartridgeIIIMapper : public CartridgeMapper, public IHasButton {
public:
    FinalCartridgeIIIMapper() { chunkTag = "FC3I"; }

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;
    // The register sits on the reset line: it clears to 16K with bank 0 and a freeze ends.
    void resetLine() override;

    int buttonCount() const override { return 2; }
    std::string buttonName(int index) const override;
    void pressButton(int index) override;

    // The register and what it selects. A fresh register selects what its value 0 decodes to
    // (16K), so a Reset before the first write and a state taken then show the same mapping.
    struct Control {
        uint8_t value = 0;
        uint8_t bank = 0;
        bool enabled = true;
        bool exromLevel = false;
        bool gameLevel = false;
    };
    static Control decode(uint8_t value);

    Control control = decode(0);
    // The register at the first Freeze; kept and saved, it drives nothing.
    Control savedControl = decode(0);
    uint8_t frozenBank = 0;
    // Freeze forced the register and no write has come since.
    bool frozen = false;
    // The value Freeze forces: Ultimax, bank 0, the NMI line pulled.
    static constexpr uint8_t kFrozenValue = 0x10;

    bool hidden() const { return !frozen && (control.value & 0x80) != 0; }

private:
    void freeze();
};
