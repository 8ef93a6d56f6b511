#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cpu/CPUBus.h"

// What the video chip sees of the mainboard's memory: RAM, the character ROM, the cartridge ROM that
// an Ultimax cartridge maps into the chip's view, colour RAM and the last value on the processor's
// bus. The chip owns this view so that it needs nothing from board/; board/Memory fills it with its
// own buffers once, when it is built (the buffers are swapped on loads, so the view holds the
// buffers, not their data). A fetch is an inline load through it, never a call into the board.
struct VicMemoryView {
    const std::vector<uint8_t>* ram = nullptr;
    const std::vector<uint8_t>* charRom = nullptr;
    const std::vector<uint8_t>* ultimaxRom = nullptr; // the ROMH window the processor sees at $E000
    const std::vector<uint8_t>* colorRam = nullptr;
    const bool* ultimax = nullptr;                     // an Ultimax cartridge owns the chip's view
    const uint8_t* lastBusValue = nullptr;
    // The RAM span whose writes the board reports to the chip (Vic::beforeRamWrite and afterRamWrite);
    // the chip sets it to what it reads of the line being drawn later than it fetched it.
    WriteWatch* writeWatch = nullptr;

    // The byte at `address` ($0000-$3FFF) of the 16K bank at `base`. The character ROM shows at
    // $1000-$1FFF of banks 0 and 2; in Ultimax mode there is no character ROM, and offsets
    // $3000-$3FFF of every bank come from the upper 4K of the cartridge window.
    uint8_t read(uint16_t address, uint16_t base) const {
        const uint16_t local = address & 0x3FFF;
        if (!ramAt(local, base)) {
            const std::vector<uint8_t>& rom = *ultimax ? *ultimaxRom : *charRom;
            const size_t offset = (*ultimax ? 0x1000u : 0u) | (local & 0x0FFFu);
            return offset < rom.size() ? rom[offset] : 0xFF;
        }
        const size_t offset = local | base;
        return offset < ram->size() ? (*ram)[offset] : 0xFF;
    }
    // The `length` bytes from `address` of the bank at `base` as one span, when they all come from
    // the same buffer exactly as read() would fetch them one by one; nullptr otherwise (the caller
    // then reads byte by byte).
    const uint8_t* block(uint16_t address, size_t length, uint16_t base) const {
        const size_t local = address & 0x3FFF;
        if (*ultimax || length == 0 || local + length > 0x4000) return nullptr;
        const bool romBank = (base & 0x7FFF) == 0;
        const bool startsInRom = romBank && (local & 0xF000) == 0x1000;
        const bool endsInRom = romBank && ((local + length - 1) & 0xF000) == 0x1000;
        if (startsInRom != endsInRom) return nullptr;
        if (startsInRom) {
            const size_t offset = local & 0x0FFF;
            return offset + length <= charRom->size() ? charRom->data() + offset : nullptr;
        }
        if (romBank && local < 0x1000 && local + length > 0x2000) return nullptr; // spans the ROM window
        const size_t offset = local | base;
        return offset + length <= ram->size() ? ram->data() + offset : nullptr;
    }
    // Whether the byte at `address` of the bank at `base` comes from the dynamic RAM, not from the
    // character ROM or an Ultimax cartridge's ROM.
    bool ramAt(uint16_t address, uint16_t base) const {
        const uint16_t local = address & 0x3FFF;
        if (*ultimax) return (local & 0x3000) != 0x3000;
        return (base & 0x7FFF) != 0 || (local & 0xF000) != 0x1000;
    }
    // The colour nibble at `address` ($D800-$DBFF); anything else reads $0F.
    uint8_t colorNibble(uint16_t address) const {
        const size_t offset = address - 0xD800u;
        if (address < 0xD800 || address > 0xDBFF || offset >= colorRam->size()) return 0x0F;
        return (*colorRam)[offset] & 0x0F;
    }
    bool ultimaxView() const { return *ultimax; }
    uint8_t ramByte(size_t offset) const { return (*ram)[offset]; }
    uint8_t busValue() const { return *lastBusValue; }
};
