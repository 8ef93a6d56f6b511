#include "cartridge/CartridgeMapper.h"

#include <algorithm>
#include <functional>

#include "board/Memory.h"
#include "cartridge/Cartridge.h"

void CartridgeMapper::copyIntoRegion(const std::vector<uint8_t>& data, size_t from, size_t length, int region,
                                     size_t offset) const {
    if (memory == nullptr || from >= data.size() || offset >= kBufferSize) return;
    const size_t count = std::min({length, data.size() - from, kBufferSize - offset});
    for (size_t i = 0; i < count; ++i) {
        memory->writeCartridgeRom(static_cast<uint16_t>(offset + i), data[from + i], region);
    }
}

void CartridgeMapper::clearAllRegions() const {
    if (memory == nullptr) return;
    for (int region : {kRoml, kRomh, kUltimax}) {
        for (size_t offset = 0; offset < kBufferSize; ++offset) {
            memory->writeCartridgeRom(static_cast<uint16_t>(offset), 0xFF, region);
        }
    }
}

namespace {

// Where one chip of the mirrored bank load goes; `firstChipOnly` is the variant that stops at the
// first chip that is not an ordinary 8 KB one.
enum class Placement { Continue, Stop };

}  // namespace

static Placement placeMirrored(const ChipPacket& chip, bool firstChipOnly,
                               const std::function<void(size_t, size_t, int)>& copy) {
    constexpr size_t size8k = CartridgeMapper::kBufferSize;
    const size_t size = chip.data.size();
    if (size == 2 * size8k) {
        copy(0, size8k, CartridgeMapper::kRoml);
        copy(size8k, size8k, CartridgeMapper::kRomh);
        copy(0, size8k, CartridgeMapper::kUltimax);
        return firstChipOnly ? Placement::Stop : Placement::Continue;
    }
    if (size == size8k) {
        switch (chip.loadAddress) {
        case 0x8000:
            copy(0, size8k, CartridgeMapper::kRoml);
            copy(0, size8k, CartridgeMapper::kUltimax);
            break;
        case 0xA000: copy(0, size8k, CartridgeMapper::kRomh); break;
        case 0xE000: copy(0, size8k, CartridgeMapper::kUltimax); break;
        default:
            if (!firstChipOnly) {
                copy(0, size8k, CartridgeMapper::kRoml);
                copy(0, size8k, CartridgeMapper::kUltimax);
            }
            break;
        }
        return Placement::Continue;
    }
    if (size != 0) {
        copy(0, size8k, CartridgeMapper::kRoml);
        copy(0, size8k, CartridgeMapper::kUltimax);
    }
    return firstChipOnly ? Placement::Stop : Placement::Continue;
}

bool CartridgeMapper::loadMirroredBank(uint8_t bank) const { return mirroredLoad(bank, false); }

bool CartridgeMapper::loadMirroredBankFirstChip(uint8_t bank) const { return mirroredLoad(bank, true); }

bool CartridgeMapper::mirroredLoad(uint8_t bank, bool firstChipOnly) const {
    if (!attached()) return false;
    clearAllRegions();
    bool found = false;
    for (const ChipPacket& chip : cartridge->chips) {
        if (chip.bank != bank) continue;
        found = true;
        const auto copy = [&](size_t from, size_t length, int region) {
            copyIntoRegion(chip.data, from, length, region, 0);
        };
        if (placeMirrored(chip, firstChipOnly, copy) == Placement::Stop) break;
    }
    return found;
}

const std::vector<ChipPacket>& CartridgeMapper::chipList() const { return cartridge->chips; }

void CartridgeMapper::copySixteen(const ChipPacket& chip) const {
    copyIntoRegion(chip.data, 0, kBufferSize, kRoml, 0);
    copyIntoRegion(chip.data, kBufferSize, kBufferSize, kRomh, 0);
}

void CartridgeMapper::copyTwiceIntoRoml(const ChipPacket& chip) const {
    constexpr size_t half = kBufferSize / 2;
    // A 4 KB chip shows in both halves; a longer one ends up whole, as the byte-by-byte mirror left it.
    copyIntoRegion(chip.data, 0, half, kRoml, half);
    copyIntoRegion(chip.data, 0, kBufferSize, kRoml, 0);
}

void CartridgeMapper::saveBankChunk(StateWriter& writer, uint8_t bank) const {
    saveChunk(writer, 1, [&] { writer.writeU8(bank); });
}

bool CartridgeMapper::loadBankChunk(const ChunkHeader& header, StateReader& reader, uint8_t& bank,
                                    uint8_t mask) const {
    return loadChunk(header, reader, {1}, [&](uint32_t) {
        uint8_t value = 0;
        if (!reader.readU8(value)) return false;
        bank = static_cast<uint8_t>(value & mask);
        return true;
    });
}
