#pragma once

#include <cstdint>

#include "cartridge/CartridgeMapper.h"

// Pagefox: two 32 KB EPROMs and 32 KB of RAM behind one write-only register at $DE80-$DEFF, shown
// in 16K mode at $8000-$BFFF while the cartridge is on.
//
// Bit 4 switches the cartridge off (both lines released), bits 3-2 select the chip (00 and 01 the
// EPROMs, 10 the RAM, 11 nothing: the bus keeps what was last on it) and bit 1 its 16 KB half.
// The image's 16 KB banks 0-3 are the EPROMs' halves in that order. The RAM decodes $8000-$BFFF
// itself: selected, it takes every write there beside the board's RAM, whatever the processor port
// maps (the programs write it with the BASIC and KERNAL ROMs switched out). The reset line clears
// the register: the cartridge starts from the first EPROM's first half.
class PagefoxMapper : public CartridgeMapper {
public:
    PagefoxMapper() { chunkTag = "PFOX"; }

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool handlesRomRead(uint16_t /*address*/) override { return true; }
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;
    void powerOn() override;
    void resetLine() override { powerOn(); }

    static constexpr uint8_t kOff = 0x10;
    static constexpr uint8_t kRamChip = 2;
    static constexpr uint8_t kNoChip = 3;

    uint8_t control = 0;

    bool enabled() const { return (control & kOff) == 0; }
    uint8_t chip() const { return static_cast<uint8_t>((control >> 2) & 3); }
    uint8_t half() const { return static_cast<uint8_t>((control >> 1) & 1); }

private:
    bool apply();
    bool ramSelected() const { return enabled() && chip() == kRamChip; }
    uint16_t ramOffset(uint16_t address) const {
        return static_cast<uint16_t>(half() * 2 * kBufferSize + (address - 0x8000));
    }
};
