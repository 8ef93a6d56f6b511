#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One kind of ROM packet a cartridge's bank load places: where it starts, how large it is, the
// banks it is taken in and the windows it fills. The window bits name the chip selects, not the
// addresses: a ROMH chip that the image loads at $E000 fills the ROMH window as one at $A000 does.
struct PacketShape {
    // The windows of the three cartridge buffers.
    static constexpr uint8_t kRoml = 1;     // $8000-$9FFF
    static constexpr uint8_t kRomh = 2;     // $A000-$BFFF in 16K mode, $E000-$FFFF in Ultimax
    static constexpr uint8_t kUltimax = 4;  // the buffer of its own some mappers show at $E000-$FFFF
    static constexpr uint32_t kWindowSize = 8192;

    uint16_t loadAddress = 0x8000;
    uint32_t minSize = 0;
    uint32_t maxSize = 0;
    uint8_t windows = 0;
    // The banks it is taken in; a count of 0 means the layout's own banks.
    uint16_t firstBank = 0;
    uint16_t bankCount = 0;
    // Placed whichever bank is selected, so it fills its windows in every bank.
    bool everyBank = false;
    // A ROM smaller than its window whose address lines above its own are left unconnected: a power
    // of two in size, it starts at any multiple of its size inside the window and repeats through it.
    bool repeats = false;

    PacketShape inBanks(uint16_t first, uint16_t count) const;
    PacketShape inEveryBank() const;
    PacketShape repeating() const;
    bool fits(uint16_t address, size_t size) const;
    // "8 KB at $8000".
    std::string describe() const;

    // "$8000"; "8 KB", "100 bytes".
    static std::string addressText(uint32_t value);
    static std::string sizeText(uint32_t size);
};
