#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "cartridge/ChipPacket.h"

class CartridgeMapper;

// A mapper's hands on the memory's three cartridge buffers: the ways the mapper families copy the
// image's chips into ROML, ROMH and the Ultimax buffer for a bank. It reads the chips and the
// buffers through the mapper's cartridge and memory, so it works only while both are attached.
class MapperBuffers {
public:
    // Memory regions of the three cartridge buffers.
    static constexpr int kRoml = 0;     // shown at $8000-$9FFF
    static constexpr int kRomh = 1;     // shown at $A000-$BFFF in 16K mode
    static constexpr int kUltimax = 2;  // shown at $E000-$FFFF in Ultimax mode
    static constexpr size_t kBufferSize = 8192;
    static constexpr int kAnyBank = -1;

    explicit MapperBuffers(const CartridgeMapper& mapper);

    // Copies `length` bytes into a buffer from `offset` on; bytes past the buffer's end are dropped.
    void copyIntoRegion(const std::vector<uint8_t>& data, size_t from, size_t length, int region,
                        size_t offset) const;
    // Fills the ROML, ROMH and Ultimax buffers with $FF.
    void clearAllRegions() const;
    void clearRegions(std::initializer_list<int> regions) const;

    // The mirrored bank load: every chip of the bank in image order, its first 8 KB also copied to
    // the Ultimax buffer. True when the bank has a chip. The first-chip variant stops at the first
    // chip that is not an ordinary 8 KB chip.
    bool loadMirroredBank(uint8_t bank) const;
    bool loadMirroredBankFirstChip(uint8_t bank) const;
    // Clears the three buffers, then gives the first 8 KB of the bank's first chip of at least 8 KB
    // (only one loaded at $8000 when asked) to ROML and the Ultimax buffer. False without such a chip.
    bool loadFirstLargeChip(uint8_t bank, bool onlyAt8000) const;

    // A ROM that answers ROML and ROMH alike: the ROML buffer's bytes also into ROMH and the
    // Ultimax buffer, so 16K and Ultimax show the same bank again at $A000 and $E000.
    void mirrorRomlAbove() const;
    // The bank has its own upper half in the image (a chip over 8 KB, or one at $A000 or $E000).
    bool bringsUpperHalf(uint8_t bank) const;

    // The first chip of the image, in image order, for which `wanted(chip)` holds; null when none.
    template <typename Predicate>
    const ChipPacket* firstChip(Predicate&& wanted) const {
        if (!attached()) return nullptr;
        for (const ChipPacket& chip : chipList()) {
            if (wanted(chip)) return &chip;
        }
        return nullptr;
    }
    // Every 8 KB chip of the bank (any bank for kAnyBank) into the buffer of its load address:
    // $8000 ROML, $A000 ROMH, $E000 the Ultimax buffer when `withE000`. True when one was placed.
    bool placeEightKChips(int bank, bool withE000) const;
    // The 16 KB chip's halves into ROML and ROMH (a shorter chip fills what it has).
    void copySixteen(const ChipPacket& chip) const;
    // A ROML chip that repeats every 4 KB: byte i at offsets i and i + $1000, clipped to the buffer.
    void copyTwiceIntoRoml(const ChipPacket& chip) const;
    const std::vector<ChipPacket>& chipList() const;

private:
    bool attached() const;
    bool mirroredLoad(uint8_t bank, bool firstChipOnly) const;

    const CartridgeMapper& owner;
};
