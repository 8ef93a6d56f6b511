#pragma once

// Parts of the machine standing alone for the parse-only targets: what a loader needs under it and
// nothing more, so an input costs its parse and not a machine's frames.
#include <array>
#include <cstdint>
#include <vector>

#include "cartridge/ExpansionPortBus.h"

namespace fuzz {

// The mainboard as the expansion port sees it: the three windows and 64 KB of RAM.
class BareBoard : public ExpansionPortBus {
public:
    void writeCartridgeRom(uint16_t offset, uint8_t value, int window) override {
        std::vector<uint8_t>* buffer = cartridgeWindow(window);
        if (buffer != nullptr && offset < buffer->size()) (*buffer)[offset] = value;
    }
    void refreshCartridgeView() override {}
    uint8_t boardRam(uint16_t address) const override { return ram[address]; }
    void writeBoardRam(uint16_t address, uint8_t value) override { ram[address] = value; }
    uint8_t dmaRead(uint16_t address) override { return ram[address]; }
    void dmaWrite(uint16_t address, uint8_t value) override { ram[address] = value; }

    std::vector<std::vector<uint8_t>> windows() const { return {cartLo, cartHi, cartHiE000}; }
    void emptyWindows() {
        for (std::vector<uint8_t>* window : {&cartLo, &cartHi, &cartHiE000}) window->assign(cartWindowSize, 0);
    }

    std::array<uint8_t, 65536> ram{};
};

}  // namespace fuzz
