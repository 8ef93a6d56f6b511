#include "cartridge/WarpSpeedMapper.h"

#include <algorithm>

#include "cartridge/Cartridge.h"

namespace {
constexpr size_t kIoCopyFrom = 0x1E00;

bool isRomChip(const ChipPacket& chip) {
    return chip.loadAddress == 0x8000 && chip.data.size() == 2 * CartridgeMapper::kBufferSize;
}
}  // namespace

WarpSpeedMapper::WarpSpeedMapper() {
    chunkTag = "WARP";
    ioCopy.fill(0xFF);
}

void WarpSpeedMapper::saveState(StateWriter& writer) const {
    saveChunk(writer, 1, [&] { writer.writeBool(enabled); });
}

bool WarpSpeedMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1}, [&](uint32_t) {
        bool on = false;
        if (!reader.readBool(on)) return false;
        enabled = on;
        return true;
    });
}

// The I/O pages show the ROM whether it is switched in or not, so the copy is taken as soon as the
// mapper knows its image: at attachment and when its state is loaded.
void WarpSpeedMapper::attachCartridge(Cartridge* owner) {
    CartridgeMapper::attachCartridge(owner);
    takeIoCopy();
}

// Without such a chip the I/O pages read $FF.
void WarpSpeedMapper::takeIoCopy() {
    if (cartridge == nullptr) return;
    const auto chip = std::find_if(cartridge->chips.begin(), cartridge->chips.end(), isRomChip);
    if (chip != cartridge->chips.end()) std::copy_n(chip->data.begin() + kIoCopyFrom, ioCopy.size(), ioCopy.begin());
}

void WarpSpeedMapper::blank() const {
    cartridge->clearRegion(kRoml);
    cartridge->clearRegion(kRomh);
}

bool WarpSpeedMapper::reapply() {
    if (!attached()) return false;
    takeIoCopy();
    if (enabled) return loadBank(0);
    blank();
    return true;
}

int WarpSpeedMapper::readIO(uint16_t address) {
    if (address < 0xDE00 || address > 0xDFFF) return -1;
    return ioCopy[address & 0x1FF];
}

void WarpSpeedMapper::writeIO(uint16_t address, uint8_t /*value*/) {
    if (address < 0xDE00 || address > 0xDFFF || !attached()) return;
    if (address <= 0xDEFF) {
        enabled = true;
        reapply();
    } else {
        enabled = false;
        blank();
    }
}

bool WarpSpeedMapper::loadBank(uint8_t /*bank*/) {
    if (!attached()) return false;
    blank();
    const ChipPacket* chip = buffers.firstChip(isRomChip);
    if (chip == nullptr) return false;
    buffers.copySixteen(*chip);
    return true;
}

// One 16 KB ROM at $8000, shown in the 16K mode the image's lines give (the register switches it
// on and off, never the lines).
PacketLayout WarpSpeedMapper::packetLayout(CartridgeWiringMode wiring) const {
    using L = PacketLayout;
    return L::oneBank({L::exactly(0x8000, 2 * L::k8, L::kRoml | L::kRomh)}).linesFixedAs(wiring);
}
