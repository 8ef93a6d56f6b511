/*
 * Fills the ROML, ROMH and Ultimax buffers from an image's chips. The bank loads clear all three
 * buffers to $FF, then walk the chips in image order and send every chip copy through
 * copyIntoRegion, which clips it to source and buffer; where two chips cover the same bytes, the
 * later one wins. The helpers that take a chip, and placeEightKChips, clear nothing, so bytes they
 * don't reach keep what was there. No state is held beyond the reference to the mapper, whose
 * cartridge and memory are looked up at each call.
 */
#include "cartridge/MapperBuffers.h"

#include <algorithm>
#include <functional>

#include "cartridge/Cartridge.h"
#include "cartridge/CartridgeMapper.h"
#include "cartridge/ExpansionPortBus.h"

namespace {

// The buffers are filled by bulk copy: bank loads sit on hot paths (a GMod2 reloads on every
// control write of an EEPROM transfer).
std::vector<uint8_t>* regionBuffer(ExpansionPortBus& memory, int region) { return memory.cartridgeWindow(region); }

// Where one chip of the mirrored bank load goes; `firstChipOnly` is the variant that stops at the
// first chip that is not an ordinary 8 KB one.
enum class Placement { Continue, Stop };

// An 8 KB chip never ends the walk, so a pair at $8000 and $A000 loads whole even in the
// first-chip variant. Sizes other than 8 KB and 16 KB count as ROML data whatever their address: a
// 4 KB chip leaves the upper half at $FF, a 12 KB one loses its last 4 KB.
Placement placeMirrored(const ChipPacket& chip, bool firstChipOnly,
                          const std::function<void(size_t, size_t, int)>& copy) {
    constexpr size_t size8k = MapperBuffers::kBufferSize;
    const size_t size = chip.data.size();
    if (size == 2 * size8k) {
        copy(0, size8k, MapperBuffers::kRoml);
        copy(size8k, size8k, MapperBuffers::kRomh);
        copy(0, size8k, MapperBuffers::kUltimax);
        return firstChipOnly ? Placement::Stop : Placement::Continue;
    }
    if (size == size8k) {
        switch (chip.loadAddress) {
        case 0x8000:
            copy(0, size8k, MapperBuffers::kRoml);
            copy(0, size8k, MapperBuffers::kUltimax);
            break;
        case 0xA000: copy(0, size8k, MapperBuffers::kRomh); break;
        case 0xE000: copy(0, size8k, MapperBuffers::kUltimax); break;
        default:
            // In the first-chip variant an 8 KB chip at an unlisted address places nothing, yet
            // its bank still counts as found.
            if (!firstChipOnly) {
                copy(0, size8k, MapperBuffers::kRoml);
                copy(0, size8k, MapperBuffers::kUltimax);
            }
            break;
        }
        return Placement::Continue;
    }
    if (size != 0) {
        copy(0, size8k, MapperBuffers::kRoml);
        copy(0, size8k, MapperBuffers::kUltimax);
    }
    return firstChipOnly ? Placement::Stop : Placement::Continue;
}

}  // namespace

MapperBuffers::MapperBuffers(const CartridgeMapper& mapper) : owner(mapper) {}

bool MapperBuffers::attached() const { return owner.cartridge != nullptr && owner.memory != nullptr; }

void MapperBuffers::copyIntoRegion(const std::vector<uint8_t>& data, size_t from, size_t length, int region,
                                   size_t offset) const {
    // These bounds come first because the sizes are unsigned: with `from` past the data, the
    // subtraction below would wrap to a huge count.
    if (owner.memory == nullptr || from >= data.size() || offset >= kBufferSize) return;
    std::vector<uint8_t>* buffer = regionBuffer(*owner.memory, region);
    if (buffer == nullptr || offset >= buffer->size()) return;
    // The smallest limit wins: 8192 bytes asked of a 4096-byte chip at offset 0 copy 4096, and the
    // rest of the buffer stays as it was.
    const size_t count = std::min({length, data.size() - from, kBufferSize - offset, buffer->size() - offset});
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from), count,
                buffer->begin() + static_cast<std::ptrdiff_t>(offset));
}

void MapperBuffers::clearAllRegions() const { clearRegions({kRoml, kRomh, kUltimax}); }

void MapperBuffers::clearRegions(std::initializer_list<int> regions) const {
    if (owner.memory == nullptr) return;
    for (int region : regions) {
        std::vector<uint8_t>* buffer = regionBuffer(*owner.memory, region);
        std::fill_n(buffer->begin(), std::min(buffer->size(), kBufferSize), uint8_t{0xFF});
    }
}

bool MapperBuffers::loadMirroredBank(uint8_t bank) const { return mirroredLoad(bank, false); }

bool MapperBuffers::loadMirroredBankFirstChip(uint8_t bank) const { return mirroredLoad(bank, true); }

// Clearing comes before the search, so a bank without chips returns false with the buffers already
// at $FF, not showing the previous bank.
bool MapperBuffers::mirroredLoad(uint8_t bank, bool firstChipOnly) const {
    if (!attached()) return false;
    clearAllRegions();
    bool found = false;
    for (const ChipPacket& chip : owner.cartridge->chips) {
        if (chip.bank != bank) continue;
        found = true;
        const auto copy = [&](size_t from, size_t length, int region) {
            copyIntoRegion(chip.data, from, length, region, 0);
        };
        if (placeMirrored(chip, firstChipOnly, copy) == Placement::Stop) break;
    }
    return found;
}

// A 16 KB chip at $8000 qualifies by size, an 8 KB one there does not. Also false while detached,
// since firstChip then gives null.
bool MapperBuffers::bringsUpperHalf(uint8_t bank) const {
    return firstChip([bank](const ChipPacket& chip) {
               return chip.bank == bank && (chip.data.size() > kBufferSize || chip.loadAddress == 0xA000 ||
                                            chip.loadAddress == 0xE000);
           }) != nullptr;
}

// Call it after the ROML buffer is filled: it copies what stands there now and overwrites ROMH and
// Ultimax.
void MapperBuffers::mirrorRomlAbove() const {
    if (!attached()) return;
    const std::vector<uint8_t>* roml = regionBuffer(*owner.memory, kRoml);
    for (int region : {kRomh, kUltimax}) {
        std::vector<uint8_t>* target = regionBuffer(*owner.memory, region);
        std::copy_n(roml->begin(), std::min({roml->size(), target->size(), kBufferSize}), target->begin());
    }
}

const std::vector<ChipPacket>& MapperBuffers::chipList() const { return owner.cartridge->chips; }

// With an 8 KB chip the second copy starts at the data's end and does nothing, so ROMH keeps its
// old bytes.
void MapperBuffers::copySixteen(const ChipPacket& chip) const {
    copyIntoRegion(chip.data, 0, kBufferSize, kRoml, 0);
    copyIntoRegion(chip.data, kBufferSize, kBufferSize, kRomh, 0);
}

void MapperBuffers::copyTwiceIntoRoml(const ChipPacket& chip) const {
    constexpr size_t half = kBufferSize / 2;
    // A 4 KB chip shows in both halves; a longer one ends up whole, as the byte-by-byte mirror left it.
    copyIntoRegion(chip.data, 0, half, kRoml, half);
    // This copy must come second: for an 8 KB chip it replaces the lower half that the first copy
    // put at $1000 with the chip's real upper half.
    copyIntoRegion(chip.data, 0, kBufferSize, kRoml, 0);
}

// ROMH stays at $FF, and a chip over 8 KB gives only its first 8 KB.
bool MapperBuffers::loadFirstLargeChip(uint8_t bank, bool onlyAt8000) const {
    if (!attached()) return false;
    clearAllRegions();
    for (const ChipPacket& chip : owner.cartridge->chips) {
        if (chip.bank != bank || chip.data.size() < kBufferSize) continue;
        if (onlyAt8000 && chip.loadAddress != 0x8000) continue;
        copyIntoRegion(chip.data, 0, kBufferSize, kRoml, 0);
        copyIntoRegion(chip.data, 0, kBufferSize, kUltimax, 0);
        return true;
    }
    return false;
}

// With kAnyBank, chips of different banks can share an address; the last in image order stays.
bool MapperBuffers::placeEightKChips(int bank, bool withE000) const {
    if (!attached()) return false;
    bool placed = false;
    for (const ChipPacket& chip : chipList()) {
        if ((bank != kAnyBank && chip.bank != bank) || chip.data.size() != kBufferSize) continue;
        const int region = chip.loadAddress == 0x8000                ? kRoml
                           : chip.loadAddress == 0xA000              ? kRomh
                           : chip.loadAddress == 0xE000 && withE000 ? kUltimax
                                                                     : -1;
        if (region < 0) continue;
        copyIntoRegion(chip.data, 0, kBufferSize, region, 0);
        placed = true;
    }
    return placed;
}
