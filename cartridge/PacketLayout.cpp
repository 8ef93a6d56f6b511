#include "cartridge/PacketLayout.h"

#include <algorithm>
#include <iterator>

PacketShape PacketLayout::exactly(uint16_t loadAddress, uint32_t size, uint8_t windows) {
    return {loadAddress, size, size, windows};
}

PacketShape PacketLayout::upTo(uint16_t loadAddress, uint32_t size, uint8_t windows) {
    return {loadAddress, 1, size, windows};
}

PacketShape PacketLayout::sized(uint16_t loadAddress, uint32_t minSize, uint32_t maxSize, uint8_t windows) {
    return {loadAddress, minSize, maxSize, windows};
}

PacketShape PacketLayout::smallRom(uint16_t loadAddress, uint8_t windows) {
    return upTo(loadAddress, k8, windows).repeating();
}

PacketLayout PacketLayout::of(uint16_t banks, std::vector<PacketShape> shapes) {
    PacketLayout layout;
    layout.banks = banks;
    layout.shapes = std::move(shapes);
    return layout;
}

PacketLayout PacketLayout::oneBank(std::vector<PacketShape> shapes) {
    PacketLayout layout = of(1, std::move(shapes));
    layout.numbering = Numbering::OneBank;
    return layout;
}

PacketLayout PacketLayout::inImageOrder(uint16_t banks, PacketShape shape) {
    PacketLayout layout = of(banks, {shape});
    layout.numbering = Numbering::ImageOrder;
    return layout;
}

PacketLayout PacketLayout::romlBanks(uint16_t banks) { return of(banks, {exactly(0x8000, k8, kRoml)}); }

// The mirrored load copies a bank's ROML bytes into the Ultimax buffer too, so a chip at $8000 and
// one at $E000 of the same bank would overwrite each other there.
PacketLayout PacketLayout::mirrored(uint16_t banks, bool firstChipOnly) {
    constexpr uint8_t low = kRoml | kUltimax;
    constexpr uint8_t all = kRoml | kRomh | kUltimax;
    // The first-chip variant ends a bank's load at its first chip of another size than 8 KB, so that
    // chip must be the bank's only one.
    const uint8_t small = firstChipOnly ? all : low;
    return of(banks, {exactly(0x8000, k8, low), exactly(0x8000, 2 * k8, all), exactly(0xA000, k8, kRomh),
                      exactly(0xE000, k8, kUltimax), {0x8000, 1, k8 - 1, small}});
}

// Without a mapper the lines never move: ROML shows in every mode but off, ROMH at $A000 in 16K mode
// and at $E000 in Ultimax; the packets of the image's lowest bank land byte for byte.
PacketLayout PacketLayout::unmapped(CartridgeWiringMode wiring) {
    PacketLayout layout = oneBank({});
    layout.byAddress = true;
    switch (wiring) {
    case CartridgeWiringMode::EightK: layout.addressWindows = kRoml; break;
    case CartridgeWiringMode::SixteenK: layout.addressWindows = kRoml | kRomh; break;
    case CartridgeWiringMode::Ultimax: layout.addressWindows = kRoml | kUltimax; break;
    case CartridgeWiringMode::None: break;
    }
    return layout;
}

PacketLayout PacketLayout::romlRamImage() {
    PacketLayout layout = oneBank({});
    layout.byAddress = true;
    layout.addressWindows = kRoml;
    layout.ramImage = true;
    return layout;
}

PacketLayout& PacketLayout::linesFixedAs(CartridgeWiringMode wiring, bool romhInUltimax) {
    fixedLines = wiring;
    uint8_t shown = 0;
    switch (wiring) {
    case CartridgeWiringMode::EightK: shown = kRoml; break;
    case CartridgeWiringMode::SixteenK: shown = kRoml | kRomh; break;
    case CartridgeWiringMode::Ultimax: shown = romhInUltimax ? kRoml | kRomh : kRoml; break;
    case CartridgeWiringMode::None: break;
    }
    const auto hidden = [shown](const PacketShape& shape) { return (shape.windows & ~shown) != 0; };
    std::copy_if(shapes.begin(), shapes.end(), std::back_inserter(unshown), hidden);
    std::erase_if(shapes, hidden);
    return *this;
}

uint16_t PacketLayout::lastBank() const {
    int last = banks - 1;
    for (const std::vector<PacketShape>* list : {&shapes, &unshown}) {
        for (const PacketShape& shape : *list) {
            if (shape.bankCount != 0) last = std::max(last, shape.firstBank + shape.bankCount - 1);
        }
    }
    return static_cast<uint16_t>(std::max(last, 0));
}

std::string PacketLayout::describeShapes() const {
    std::string text;
    for (const PacketShape& shape : shapes) {
        const std::string one = shape.describe();
        if (text.find(one) != std::string::npos) continue;
        text += (text.empty() ? "" : ", ") + one;
    }
    return text;
}

std::string PacketLayout::modeText(CartridgeWiringMode wiring) {
    switch (wiring) {
    case CartridgeWiringMode::EightK: return "8K mode";
    case CartridgeWiringMode::SixteenK: return "16K mode";
    case CartridgeWiringMode::Ultimax: return "Ultimax mode";
    case CartridgeWiringMode::None: break;
    }
    return "off mode";
}
