/*
 * Keeps one latch, highWanted, and fills both ROM windows from the image's chips whenever loadBank
 * runs. A write to $DE00 sets the latch, pulls both lines low and reloads; a read moves the lines
 * alone and leaves the latch and the copied ROM as they are. The save chunk holds just the latch,
 * and loadState copies no ROM, which is left to reapply.
 */
#include "cartridge/SimonsBasicMapper.h"

#include <iostream>

#include "cartridge/Cartridge.h"

SimonsBasicMapper::SimonsBasicMapper() { chunkTag = "SBS0"; }

void SimonsBasicMapper::saveState(StateWriter& writer) const {
    saveChunk(writer, 1, [&] { writer.writeBool(highWanted); });
}

bool SimonsBasicMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1}, [&](uint32_t) {
        // Read into a local first, so a failed read leaves highWanted as it was.
        bool wanted = false;
        if (!reader.readBool(wanted)) return false;
        highWanted = wanted;
        return true;
    });
}

bool SimonsBasicMapper::reapply() { return loadBank(0); }

int SimonsBasicMapper::readIO(uint16_t address) {
    if (address != 0xDE00 || !attached()) return -1;
    // EXROM low with GAME high is the 8K mode; ROMH keeps its bytes.
    cartridge->setExromLine(false);
    cartridge->setGameLine(true);
    return 0;
}

void SimonsBasicMapper::writeIO(uint16_t address, uint8_t /*value*/) {
    if (address != 0xDE00 || !attached()) return;
    highWanted = true;
    cartridge->setGameLine(false);
    cartridge->setExromLine(false);
    loadBank(0);
}

bool SimonsBasicMapper::loadBank(uint8_t /*bank*/) {
    if (!attached()) return false;
    // Both windows are emptied first, so a chip the image lacks leaves no bytes of an earlier load
    // behind.
    cartridge->clearRegion(kRoml);
    cartridge->clearRegion(kRomh);
    bool found = false;
    for (const ChipPacket& chip : buffers.chipList()) {
        if (chip.loadAddress != 0x8000) continue;
        // A short chip draws a warning but is still copied and counts as found.
        if (chip.data.size() < kBufferSize) std::cerr << "Warning: Simon's Basic low ROM section is less than 8KB!\n";
        buffers.copyIntoRegion(chip.data, 0, kBufferSize, kRoml, 0);
        found = true;
    }
    if (!highWanted) return found;
    // The ROMH chip shows whatever order the image lists the two chips in.
    for (const ChipPacket& chip : buffers.chipList()) {
        if (chip.loadAddress != 0xA000) continue;
        if (chip.data.size() < kBufferSize) std::cerr << "Warning: Simon's Basic high ROM section is less than 8KB!\n";
        buffers.copyIntoRegion(chip.data, 0, kBufferSize, kRomh, 0);
        found = true;
    }
    return found;
}

// One bank: its ROML chip at $8000, its ROMH chip at $A000.
PacketLayout SimonsBasicMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    using L = PacketLayout;
    return L::oneBank({L::upTo(0x8000, L::k8, L::kRoml), L::upTo(0xA000, L::k8, L::kRomh)});
}
