#include "cartridge/CartridgeMapper.h"

#include <algorithm>
#include <functional>

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

// The buffers are filled by bulk copy: bank loads sit on hot paths (a GMod2 reloads on every
// control write of an EEPROM transfer).
static std::vector<uint8_t>* regionBuffer(ExpansionPortBus& memory, int region) { return memory.cartridgeWindow(region); }

void CartridgeMapper::copyIntoRegion(const std::vector<uint8_t>& data, size_t from, size_t length, int region,
                                     size_t offset) const {
    if (memory == nullptr || from >= data.size() || offset >= kBufferSize) return;
    std::vector<uint8_t>* buffer = regionBuffer(*memory, region);
    if (buffer == nullptr || offset >= buffer->size()) return;
    const size_t count = std::min({length, data.size() - from, kBufferSize - offset, buffer->size() - offset});
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from), count,
                buffer->begin() + static_cast<std::ptrdiff_t>(offset));
}

void CartridgeMapper::clearAllRegions() const { clearRegions({kRoml, kRomh, kUltimax}); }

void CartridgeMapper::clearRegions(std::initializer_list<int> regions) const {
    if (memory == nullptr) return;
    for (int region : regions) {
        std::vector<uint8_t>* buffer = regionBuffer(*memory, region);
        std::fill_n(buffer->begin(), std::min(buffer->size(), kBufferSize), uint8_t{0xFF});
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

bool CartridgeMapper::bringsUpperHalf(uint8_t bank) const {
    return firstChip([bank](const ChipPacket& chip) {
               return chip.bank == bank && (chip.data.size() > kBufferSize || chip.loadAddress == 0xA000 ||
                                            chip.loadAddress == 0xE000);
           }) != nullptr;
}

void CartridgeMapper::mirrorRomlAbove() const {
    if (!attached()) return;
    const std::vector<uint8_t>* roml = regionBuffer(*memory, kRoml);
    for (int region : {kRomh, kUltimax}) {
        std::vector<uint8_t>* target = regionBuffer(*memory, region);
        std::copy_n(roml->begin(), std::min({roml->size(), target->size(), kBufferSize}), target->begin());
    }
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

void CartridgeMapper::saveFieldChunk(StateWriter& writer, std::initializer_list<ChunkValue> values) const {
    saveChunk(writer, 1, [&] {
        for (const ChunkValue& value : values) {
            if (value.isFlag) {
                writer.writeBool(value.flag);
            } else {
                writer.writeU8(value.byte);
            }
        }
    });
}

bool CartridgeMapper::loadFieldChunk(const ChunkHeader& header, StateReader& reader,
                                     std::initializer_list<ChunkField> fields) const {
    return loadChunk(header, reader, {1}, [&](uint32_t) {
        std::vector<uint8_t> bytes(fields.size());
        size_t i = 0;
        for (const ChunkField& field : fields) {
            bool flag = false;
            const bool read = field.flag != nullptr ? reader.readBool(flag) : reader.readU8(bytes[i]);
            if (!read) return false;
            if (field.flag != nullptr) bytes[i] = flag ? 1 : 0;
            ++i;
        }
        i = 0;
        for (const ChunkField& field : fields) {
            if (field.flag != nullptr) {
                *field.flag = bytes[i] != 0;
            } else {
                *field.byte = bytes[i];
            }
            ++i;
        }
        return true;
    });
}

bool CartridgeMapper::loadFirstLargeChip(uint8_t bank, bool onlyAt8000) const {
    if (!attached()) return false;
    clearAllRegions();
    for (const ChipPacket& chip : cartridge->chips) {
        if (chip.bank != bank || chip.data.size() < kBufferSize) continue;
        if (onlyAt8000 && chip.loadAddress != 0x8000) continue;
        copyIntoRegion(chip.data, 0, kBufferSize, kRoml, 0);
        copyIntoRegion(chip.data, 0, kBufferSize, kUltimax, 0);
        return true;
    }
    return false;
}

void CartridgeMapper::freezeInEightK(bool reapplyAfter) {
    if (cartridge == nullptr) return;
    cartridge->setExromLine(false);
    cartridge->setGameLine(true);
    cartridge->requestNMI();
    if (reapplyAfter) reapply();
}

void CartridgeMapper::awaitInterruptPushes() {
    if (cartridge == nullptr) return;
    cartridge->requestNMI();
    freezeWritesLeft = kInterruptPushes;
    cartridge->syncWriteWatch();
}

void CartridgeMapper::countWriteCycle(bool continuesRun) {
    if (freezeWritesLeft == 0) return;
    if (!continuesRun) freezeWritesLeft = kInterruptPushes;
    if (--freezeWritesLeft != 0) return;
    if (cartridge != nullptr) cartridge->syncWriteWatch();
    switchToFreeze();
}

void CartridgeMapper::dropPendingFreeze() {
    if (freezeWritesLeft == 0) return;
    freezeWritesLeft = 0;
    if (cartridge != nullptr) cartridge->syncWriteWatch();
}

void CartridgeMapper::reapplyAndWarmReset() {
    if (cartridge == nullptr) return;
    reapply();
    cartridge->requestWarmReset();
}

bool CartridgeMapper::placeEightKChips(int bank, bool withE000) const {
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
