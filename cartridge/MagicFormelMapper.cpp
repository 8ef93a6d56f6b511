#include "cartridge/MagicFormelMapper.h"

#include "cartridge/Cartridge.h"

MagicFormelMapper::MagicFormelMapper() { chunkTag = "MGCF"; }

void MagicFormelMapper::saveState(StateWriter& writer) const {
    saveChunk(writer, 1, [&] {
        writer.writeBool(visible);
        writer.writeU8(bank);
    });
}

bool MagicFormelMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1}, [&](uint32_t) {
        bool shown = false;
        uint8_t b = 0;
        if (!reader.readBool(shown) || !reader.readU8(b)) return false;
        if (b > 7) return reader.refuse("bank register", b);
        visible = shown;
        bank = b;
        return true;
    });
}

bool MagicFormelMapper::reapply() {
    if (!attached()) return false;
    // A program may select a bank the image has no chip for: that socket reads $FF, not what the
    // buffer held before (another cartridge's bytes, after a state load).
    if (visible && !loadBank(bank)) cartridge->clearRegion(kUltimax);
    cartridge->setExromLine(true);
    cartridge->setGameLine(!visible);
    return true;
}

int MagicFormelMapper::readIO(uint16_t address) {
    if (address >= 0xDE00 && address <= 0xDEFF) {
        if (visible) {
            visible = false;
            reapply();
        }
    } else if (address >= 0xDF00 && address <= 0xDFFF) {
        visible = true;
        reapply();
    }
    return -1;
}

void MagicFormelMapper::writeIO(uint16_t address, uint8_t value) {
    if (address >= 0xDF00 && address <= 0xDFFF) bank = value & 7;
    readIO(address);
}

// The bank counts the 8 KB chips at $E000 in image order, whatever bank number they carry.
bool MagicFormelMapper::loadBank(uint8_t wanted) {
    if (!attached()) return false;
    int index = 0;
    const ChipPacket* chip = buffers.firstChip([&](const ChipPacket& c) {
        return c.loadAddress == 0xE000 && c.data.size() == kBufferSize && index++ == wanted;
    });
    if (chip == nullptr) return false;
    buffers.copyIntoRegion(chip->data, 0, kBufferSize, kUltimax, 0);
    return true;
}

// Eight 8 KB banks, shown at $E000 in Ultimax mode: the first eight such chips of the image.
PacketLayout MagicFormelMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    return PacketLayout::inImageOrder(8, PacketLayout::exactly(0xE000, PacketLayout::k8, PacketLayout::kUltimax));
}
