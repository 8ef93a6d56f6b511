#include "cartridge/ChipPacketCheck.h"

#include <algorithm>

#include "cartridge/CartridgeKinds.h"
#include "cartridge/CartridgeMapper.h"

namespace {

// 0 ROM, 1 RAM, 2 flash, 3 EEPROM: the chip types of the CRT format.
constexpr uint16_t kLastChipType = 3;
constexpr int kWindows = 3;
// Where each window's buffer shows: ROML, ROMH in 16K mode, the Ultimax buffer.
constexpr uint32_t kWindowStart[kWindows] = {0x8000, 0xA000, 0xE000};

}  // namespace

std::string ChipPacketCheck::refusal(uint16_t hardwareType, const std::vector<ChipPacket>& chips,
                                     const PacketLayout& layout) {
    if (hardwareType >= CartridgeKinds::kHardwareTypes) {
        return "Error: hardware type " + std::to_string(hardwareType) + " is not a cartridge type this emulator knows";
    }
    std::vector<Placed> placed;
    placed.reserve(chips.size());
    for (const ChipPacket& chip : chips) {
        const std::string why = reasonFor(chip, layout, placed);
        if (!why.empty()) return "Error: " + name(chip) + ": " + why;
    }
    return {};
}

PacketLayout ChipPacketCheck::layoutOf(const CartridgeMapper* mapper, CartridgeWiringMode wiring) {
    return mapper != nullptr ? mapper->packetLayout(wiring) : PacketLayout::unmapped(wiring);
}

std::string ChipPacketCheck::reasonFor(const ChipPacket& chip, const PacketLayout& layout,
                                       std::vector<Placed>& placed) {
    const std::string type = std::to_string(chip.chipType);
    if (chip.chipType > kLastChipType) {
        return "chip type " + type + " is not one of ROM (0), RAM (1), flash (2) or EEPROM (3)";
    }
    if (layout.romChipsOnly && chip.chipType != 0) {
        return "chip type " + type + " is not ROM (0), the only chips this cartridge places";
    }
    if (chip.data.empty()) return "it carries no bytes";
    if (layout.banks == 0) return "this cartridge places no packets of an image";
    Placed where{&chip, false, {}, {}};
    if (layout.shapes.empty()) {
        if (chip.bank != 0) return bankReason(chip, layout, nullptr);
        if (!placeByAddress(chip, layout.byAddress, where)) {
            return "it lies outside the windows this cartridge shows (" + windowsText(layout.byAddress) + ")";
        }
    } else {
        if (chip.bank > layout.lastBank()) return bankReason(chip, layout, nullptr);
        const PacketShape* sized = nullptr;
        const PacketShape* taken = nullptr;
        for (const PacketShape& shape : layout.shapes) {
            if (!shape.fits(chip.loadAddress, chip.data.size())) continue;
            if (sized == nullptr) sized = &shape;
            const uint32_t first = shape.bankCount != 0 ? shape.firstBank : 0;
            const uint32_t count = shape.bankCount != 0 ? shape.bankCount : layout.banks;
            if (chip.bank >= first && chip.bank < first + count) {
                taken = &shape;
                break;
            }
        }
        if (sized == nullptr) return "this cartridge places no such packet; it takes " + layout.describeShapes();
        if (taken == nullptr) return bankReason(chip, layout, sized);
        where.everyBank = taken->everyBank;
        for (int w = 0; w < kWindows; ++w) {
            if ((taken->windows & (1 << w)) != 0) where.to[w] = PacketShape::kWindowSize;
        }
    }
    if (const std::string why = overlapReason(where, placed); !why.empty()) return why;
    placed.push_back(where);
    return {};
}

std::string ChipPacketCheck::bankReason(const ChipPacket& chip, const PacketLayout& layout, const PacketShape* shape) {
    const std::string bank = "bank " + std::to_string(chip.bank);
    if (shape != nullptr) {
        const uint32_t first = shape->bankCount != 0 ? shape->firstBank : 0;
        const uint32_t last = first + (shape->bankCount != 0 ? shape->bankCount : layout.banks) - 1;
        return bank + " is not one this cartridge selects for " + shape->describe() + " (banks " +
               std::to_string(first) + "-" + std::to_string(last) + ")";
    }
    const uint16_t last = layout.lastBank();
    if (last == 0) return bank + " is not one this cartridge has: it has bank 0 only";
    return bank + " is beyond the banks this cartridge can select (0-" + std::to_string(last) + ")";
}

// Byte for byte at its address, the whole packet inside the windows.
bool ChipPacketCheck::placeByAddress(const ChipPacket& chip, uint8_t windows, Placed& where) {
    const uint32_t begin = chip.loadAddress;
    const uint32_t end = begin + static_cast<uint32_t>(chip.data.size());
    uint32_t inside = 0;
    for (int w = 0; w < kWindows; ++w) {
        if ((windows & (1 << w)) == 0) continue;
        const uint32_t from = std::max(begin, kWindowStart[w]);
        const uint32_t to = std::min(end, kWindowStart[w] + PacketShape::kWindowSize);
        if (from >= to) continue;
        where.from[w] = from - kWindowStart[w];
        where.to[w] = to - kWindowStart[w];
        inside += to - from;
    }
    return inside == end - begin;
}

// Two packets of one bank in one window: the later would overwrite the earlier, or both answer
// the same chip select.
std::string ChipPacketCheck::overlapReason(const Placed& where, const std::vector<Placed>& placed) {
    for (const Placed& other : placed) {
        if (!where.everyBank && !other.everyBank && other.chip->bank != where.chip->bank) continue;
        for (int w = 0; w < kWindows; ++w) {
            if (std::max(where.from[w], other.from[w]) < std::min(where.to[w], other.to[w])) {
                return "it overlaps " + name(*other.chip);
            }
        }
    }
    return {};
}

std::string ChipPacketCheck::windowsText(uint8_t windows) {
    std::string text;
    for (int w = 0; w < kWindows; ++w) {
        if ((windows & (1 << w)) == 0) continue;
        text += (text.empty() ? "" : ", ") + PacketShape::addressText(kWindowStart[w]) + "-" +
                PacketShape::addressText(kWindowStart[w] + PacketShape::kWindowSize - 1);
    }
    return text.empty() ? "none: its lines show no ROM" : text;
}

std::string ChipPacketCheck::name(const ChipPacket& chip) {
    const std::string size = PacketShape::sizeText(static_cast<uint32_t>(chip.data.size()));
    return "CHIP packet " + std::to_string(chip.number) + " (offset " + PacketShape::addressText(chip.fileOffset) +
           ", bank " + std::to_string(chip.bank) + ", " + size + " at " + PacketShape::addressText(chip.loadAddress) +
           ")";
}
