#include "cartridge/AtomicPowerMapper.h"

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

void AtomicPowerMapper::saveState(StateWriter& writer) const {
    saveFieldChunk(writer, {control, currentBank, ramSelected(), frozen, savedControl, savedBank});
}

bool AtomicPowerMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    uint8_t c = 0, placed = 0, sc = 0, sb = 0;
    bool ram = false, f = false;
    if (!loadFieldChunk(header, reader, {&c, &placed, &ram, &f, &sc, &sb})) return false;
    if (!bankInRange(reader, "saved bank", sb, 3)) return false;
    control = static_cast<uint8_t>(c & ~0x40);
    frozen = f;
    savedControl = sc;
    savedBank = sb;
    return reapply();
}

ActionReplayMapper::Lines AtomicPowerMapper::modeLines() const {
    if (ramAbove()) return {false, false};
    return ActionReplayMapper::modeLines();
}

ActionReplayMapper::RamPlacement AtomicPowerMapper::ramPlacement() const {
    if (ramAbove()) return {false, true, true, false};
    return {ramSelected(), false};
}

// A 32 KB chip at $8000 holds all four banks when the image has no chip for the bank itself. The
// one ROM answers ROMH too: its bank shows above in 16K and Ultimax.
bool AtomicPowerMapper::loadBank(uint8_t requested) {
    if (!attached()) return false;
    const uint8_t b = requested & 3;
    currentBank = b;
    if (!buffers.loadFirstLargeChip(b, true)) {
        const ChipPacket* whole = buffers.firstChip([](const ChipPacket& chip) {
            return chip.loadAddress == 0x8000 && chip.data.size() == 4 * kBufferSize;
        });
        if (whole == nullptr) return false;
        buffers.copyIntoRegion(whole->data, b * kBufferSize, kBufferSize, kRoml, 0);
    }
    buffers.mirrorRomlAbove();
    return true;
}

// Four 8 KB banks at $8000, or one 32 KB chip at $8000 that holds all four (its 8 KB slices are the
// banks, each shown at $8000).
PacketLayout AtomicPowerMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    using L = PacketLayout;
    constexpr uint8_t all = L::kRoml | L::kRomh | L::kUltimax;
    return L::of(4, {L::exactly(0x8000, L::k8, all), L::exactly(0x8000, 4 * L::k8, all).inEveryBank()});
}
