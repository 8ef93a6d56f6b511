/*
 * Serves one fixed 8 KB ROM: loadBank copies it into the ROML buffer, and readIO reads the I/O
 * pages back through that buffer, so the ROM must be loaded first. Writes do nothing and no
 * register state exists to save.
 */
#include "cartridge/MikroAssemblerMapper.h"

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

MikroAssemblerMapper::MikroAssemblerMapper() { chunkTag = "MKRA"; }

void MikroAssemblerMapper::saveState(StateWriter& writer) const {
    saveChunk(writer, 1, [] {});
}

bool MikroAssemblerMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1}, [](uint32_t) { return true; });
}

bool MikroAssemblerMapper::reapply() { return loadBank(0); }

// $DE00 maps to ROML offset $1E00 and $DFFF to $1FFF; other addresses give -1.
int MikroAssemblerMapper::readIO(uint16_t address) {
    if (address < 0xDE00 || address > 0xDFFF || memory == nullptr) return -1;
    return memory->readCartridgeRom(static_cast<uint16_t>(0x1E00 + (address - 0xDE00)), kRoml);
}

void MikroAssemblerMapper::writeIO(uint16_t /*address*/, uint8_t /*value*/) {}

bool MikroAssemblerMapper::loadBank(uint8_t /*bank*/) {
    if (!attached()) return false;
    // Cleared before the search, so an image without a matching chip leaves no stale ROM behind.
    cartridge->clearRegion(kRoml);
    const ChipPacket* chip =
        buffers.firstChip([](const ChipPacket& c) { return c.loadAddress == 0x8000 && c.data.size() == kBufferSize; });
    if (chip == nullptr) return false;
    buffers.copyIntoRegion(chip->data, 0, kBufferSize, kRoml, 0);
    return true;
}

// One 8 KB bank at $8000.
PacketLayout MikroAssemblerMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    return PacketLayout::oneBank({PacketLayout::exactly(0x8000, PacketLayout::k8, PacketLayout::kRoml)});
}
