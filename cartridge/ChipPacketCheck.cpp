/*
 * Decides whether the packets of a cartridge image can be placed as a PacketLayout describes, and
 * words the refusal when one cannot. The packets are taken in list order, each tested for its
 * type, its bank number, its place in the windows and then its overlap with those already
 * accepted; the first failure ends the walk. A Walk carries the lowest bank, the count of packets
 * numbered so far and the accepted placements from one packet to the next. An empty string means
 * no objection throughout.
 */
#include "cartridge/ChipPacketCheck.h"

#include <algorithm>

#include "cartridge/CartridgeKinds.h"
#include "cartridge/CartridgeMapper.h"

namespace {

// 0 ROM, 1 RAM, 2 flash, 3 EEPROM: the chip types of the CRT format.
constexpr uint16_t kLastChipType = 3;
// Index w of the window arrays and bit w of a window mask mean the same window, so the order of
// the starts below must match the masks in the layouts.
constexpr int kWindows = 3;
// Where each window's buffer shows: ROML, ROMH in 16K mode, the Ultimax buffer.
constexpr uint32_t kWindowStart[kWindows] = {0x8000, 0xA000, 0xE000};
// The port keeps its bank in a byte.
constexpr uint16_t kLastPortBank = 255;

// 11, 12 and 13 take "th" in every hundred, so 21 gives 21st but 111 gives 111th.
std::string ordinal(uint32_t n) {
    const uint32_t tens = n % 100;
    const uint32_t ones = n % 10;
    if ((tens >= 11 && tens <= 13) || ones == 0 || ones > 3) return std::to_string(n) + "th";
    const char* suffix = ones == 1 ? "st" : ones == 2 ? "nd" : "rd";
    return std::to_string(n) + suffix;
}

}  // namespace

std::string ChipPacketCheck::refusal(uint16_t hardwareType, const std::vector<ChipPacket>& chips,
                                     const PacketLayout& layout) {
    // Tested before the packets, so an unknown type is refused even for an image with none; a
    // known type with no packets passes.
    if (hardwareType >= CartridgeKinds::kHardwareTypes) {
        return "hardware type " + std::to_string(hardwareType) + " is not a cartridge type this emulator knows";
    }
    Walk walk{lowestBank(chips), 0, {}};
    walk.placed.reserve(chips.size());
    for (const ChipPacket& chip : chips) {
        const std::string why = reasonFor(chip, layout, walk);
        if (!why.empty()) return name(chip) + ": " + why;
    }
    return {};
}

// A cartridge without a mapper still gets a layout, one drawn from its wiring alone.
PacketLayout ChipPacketCheck::layoutOf(const CartridgeMapper* mapper, CartridgeWiringMode wiring) {
    return mapper != nullptr ? mapper->packetLayout(wiring) : PacketLayout::unmapped(wiring);
}

// Packets counted in image order start at 0 whatever their headers say. Otherwise the lowest
// number is capped before the cast, so 300 gives 255 instead of wrapping to 44; an empty list
// gives 255 too.
uint8_t ChipPacketCheck::firstBank(const std::vector<ChipPacket>& chips, const PacketLayout& layout) {
    if (layout.numbering == PacketLayout::Numbering::ImageOrder) return 0;
    return static_cast<uint8_t>(std::min(lowestBank(chips), kLastPortBank));
}

bool ChipPacketCheck::holdsBank(const std::vector<ChipPacket>& chips, const PacketLayout& layout, uint8_t bank) {
    const bool counted = layout.numbering == PacketLayout::Numbering::ImageOrder;
    // With 8 packets and 4 selectable banks, counting covers banks 0-3. Any other bank must be the
    // number some packet's header holds.
    if (counted && bank < std::min<size_t>(chips.size(), layout.banks)) return true;
    return std::any_of(chips.begin(), chips.end(), [bank](const ChipPacket& chip) { return chip.bank == bank; });
}

// Runs the tests in an order they depend on: the bank number before the shape, and the overlap
// last, once `where` holds the packet's ranges.
std::string ChipPacketCheck::reasonFor(const ChipPacket& chip, const PacketLayout& layout, Walk& walk) {
    const std::string type = std::to_string(chip.chipType);
    if (chip.chipType > kLastChipType) {
        return "chip type " + type + " is not one of ROM (0), RAM (1), flash (2) or EEPROM (3)";
    }
    if (layout.romChipsOnly && chip.chipType != 0) {
        return "chip type " + type + " is not ROM (0), the only chips this cartridge places";
    }
    // Has to precede the placement by address, which an empty packet would pass with 0 bytes
    // inside out of 0.
    if (chip.data.empty()) return "it carries no bytes";
    if (layout.banks == 0) return "this cartridge places no packets of an image";
    if (const std::string why = numberReason(chip, layout, walk); !why.empty()) return why;
    // The ranges start empty, and an empty range overlaps nothing, so only windows the placement
    // fills count later.
    Placed where{&chip, chip.bank, false, {}, {}};
    if (layout.byAddress) {
        if (!placeByAddress(chip, layout.addressWindows, where)) {
            return "it lies outside the windows this cartridge shows (" + windowsText(layout.addressWindows) + ")";
        }
    } else if (const std::string why = shapeReason(chip, layout, walk, where); !why.empty()) {
        return why;
    }
    if (const std::string why = overlapReason(where, walk.placed); !why.empty()) return why;
    // Only accepted packets are recorded. The entry points into the caller's list, which must stay
    // unchanged during the walk.
    walk.placed.push_back(where);
    return {};
}

// What the packet's bank number alone tells: one the register can never select, or a second bank of
// a cartridge that has one.
std::string ChipPacketCheck::numberReason(const ChipPacket& chip, const PacketLayout& layout, const Walk& walk) {
    const std::string bank = "bank " + std::to_string(chip.bank);
    switch (layout.numbering) {
    case PacketLayout::Numbering::ImageOrder: return {};
    case PacketLayout::Numbering::OneBank:
        // The lowest number in the image is taken as the one bank: packets numbered 3 and 3 pass,
        // while 3 and 4 refuse the 4.
        if (chip.bank != walk.lowestBank) {
            return bank + " is not one this cartridge has: it has bank " + std::to_string(walk.lowestBank) + " only";
        }
        if (chip.bank > kLastPortBank) {
            return bank + " is beyond the banks a cartridge port selects (0-" + std::to_string(kLastPortBank) + ")";
        }
        return {};
    case PacketLayout::Numbering::Register:
        // Checks the layout's overall limit only; a shape with a narrower bank range is tested in
        // shapeReason.
        if (chip.bank > layout.lastBank()) return bankReason(chip, layout, nullptr);
        return {};
    }
    return {};
}

// A packet a bank load places: one of the layout's shapes, in a bank the shape is taken in.
std::string ChipPacketCheck::shapeReason(const ChipPacket& chip, const PacketLayout& layout, Walk& walk,
                                         Placed& where) {
    const bool registerBanks = layout.numbering == PacketLayout::Numbering::Register;
    // `sized` keeps the first shape that fits by address and size, `taken` the first that also
    // accepts the bank. The search goes on past a wrong bank because a later shape may take the
    // same packet in other banks; `sized` then serves the refusal text.
    const PacketShape* sized = nullptr;
    const PacketShape* taken = nullptr;
    for (const PacketShape& shape : layout.shapes) {
        if (!shape.fits(chip.loadAddress, chip.data.size())) continue;
        if (sized == nullptr) sized = &shape;
        // A bank count of 0 means the shape spans all the layout's banks. With first bank 4 and
        // count 4 it takes banks 4-7.
        const uint32_t first = shape.bankCount != 0 ? shape.firstBank : 0;
        const uint32_t count = shape.bankCount != 0 ? shape.bankCount : layout.banks;
        if (!registerBanks || (chip.bank >= first && chip.bank < first + count)) {
            taken = &shape;
            break;
        }
    }
    if (sized == nullptr) return noSuchPacket(chip, layout);
    if (taken == nullptr) return bankReason(chip, layout, sized);
    if (layout.numbering == PacketLayout::Numbering::ImageOrder) {
        // With 4 selectable banks the count stands at 4 when the fifth packet arrives, and the
        // text calls it the 5th.
        if (walk.counted >= layout.banks) {
            return "it is the " + ordinal(walk.counted + 1) + " " + taken->describe() +
                   " in image order, and the bank register selects the first " + std::to_string(layout.banks);
        }
        where.bank = walk.counted++;
    }
    where.everyBank = taken->everyBank;
    // A shaped packet claims each of its windows whole, from offset 0, whatever its own length.
    for (int w = 0; w < kWindows; ++w) {
        if ((taken->windows & (1 << w)) != 0) where.to[w] = PacketShape::kWindowSize;
    }
    return {};
}

// A null `shape` means the number exceeds the whole layout; otherwise the text gives the range of
// the shape that fitted.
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

// A packet no shape takes: one the bank load places where the image's lines never look, or one it
// does not place at all.
std::string ChipPacketCheck::noSuchPacket(const ChipPacket& chip, const PacketLayout& layout) {
    // Without fixed lines no mode can be named, so the unshown shapes are consulted only past this
    // point.
    if (!layout.fixedLines) return "this cartridge places no such packet; it takes " + layout.describeShapes();
    const std::string mode = PacketLayout::modeText(*layout.fixedLines);
    const bool unshown = std::any_of(layout.unshown.begin(), layout.unshown.end(), [&chip](const PacketShape& shape) {
        return shape.fits(chip.loadAddress, chip.data.size());
    });
    const std::string takes = layout.shapes.empty() ? "it shows nothing" : "it takes " + layout.describeShapes();
    if (unshown) {
        return "the " + mode + " its image gives never shows it (this cartridge does not move its lines); " +
               "in that mode " + takes;
    }
    return "this cartridge places no such packet; in the " + mode + " its image gives, " + takes;
}

// Byte for byte at its address, the whole packet inside the windows.
bool ChipPacketCheck::placeByAddress(const ChipPacket& chip, uint8_t windows, Placed& where) {
    // Widened to 32 bits, since a packet ending at $FFFF has its end at $10000.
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
    // The windows are disjoint, so the sum equals the length only if no byte falls outside. A 16K
    // packet at $8000 passes with ROML and ROMH, 8K in each, but fails with ROML alone. On failure
    // `where` may be partly filled and is dropped by the caller.
    return inside == end - begin;
}

// Two packets of one bank in one window: the later would overwrite the earlier, or both answer
// the same chip select.
std::string ChipPacketCheck::overlapReason(const Placed& where, const std::vector<Placed>& placed) {
    for (const Placed& other : placed) {
        // A packet present in every bank collides with packets of any bank.
        if (!where.everyBank && !other.everyBank && other.bank != where.bank) continue;
        for (int w = 0; w < kWindows; ++w) {
            // Ranges exclude their end, so 0-$1000 and $1000-$2000 only touch and both stand.
            if (std::max(where.from[w], other.from[w]) < std::min(where.to[w], other.to[w])) {
                return "it overlaps " + name(*other.chip);
            }
        }
    }
    return {};
}

uint16_t ChipPacketCheck::lowestBank(const std::vector<ChipPacket>& chips) {
    // Stays $FFFF for an empty list, which firstBank caps.
    uint16_t lowest = 0xFFFF;
    for (const ChipPacket& chip : chips) lowest = std::min(lowest, chip.bank);
    return lowest;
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

// Names both the refused packet and the one it overlaps, so the two can be found in the file by
// the same details.
std::string ChipPacketCheck::name(const ChipPacket& chip) {
    const std::string size = PacketShape::sizeText(static_cast<uint32_t>(chip.data.size()));
    return "CHIP packet " + std::to_string(chip.number) + " (offset " + PacketShape::addressText(chip.fileOffset) +
           ", bank " + std::to_string(chip.bank) + ", " + size + " at " + PacketShape::addressText(chip.loadAddress) +
           ")";
}
