#include "cartridge/RossMapper.h"

#include "cartridge/Cartridge.h"

RossMapper::RossMapper() { chunkTag = "ROS0"; }

void RossMapper::saveState(StateWriter& writer) const {
    saveChunk(writer, 1, [&] {
        writer.writeBool(disabled);
        writer.writeU8(bank);
    });
}

bool RossMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1}, [&](uint32_t) {
        bool off = false;
        uint8_t b = 0;
        if (!reader.readBool(off) || !reader.readU8(b) || !bankInRange(reader, "bank register", b, 1)) return false;
        disabled = off;
        bank = b;
        return true;
    });
}

bool RossMapper::reapply() {
    if (!attached()) return false;
    if (!disabled) return loadBank(bank);
    cartridge->setExromLine(true);
    cartridge->setGameLine(true);
    cartridge->clearRegion(kRoml);
    cartridge->clearRegion(kRomh);
    return true;
}

int RossMapper::readIO(uint16_t /*address*/) { return -1; }

void RossMapper::writeIO(uint16_t address, uint8_t /*value*/) {
    if (!attached()) return;
    if (address == 0xDF00) {
        disabled = true;
        reapply();
    } else if (address == 0xDE00 && cartridge->romSize == 0x8000) {
        loadBank(1);
    }
}

// The selected bank's chips: one of at most 4 KB shows in both halves of ROML, a 16 KB chip fills
// ROML and ROMH, anything else is clipped to its window.
bool RossMapper::loadBank(uint8_t wanted) {
    if (!attached()) return false;
    bank = wanted;
    disabled = false;
    cartridge->clearRegion(kRoml);
    cartridge->clearRegion(kRomh);
    bool copied = false;
    for (const ChipPacket& chip : buffers.chipList()) {
        if (chip.bank != bank) continue;
        if (chip.loadAddress == 0xA000) {
            buffers.copyIntoRegion(chip.data, 0, kBufferSize, kRomh, 0);
        } else if (chip.loadAddress != 0x8000) {
            continue;
        } else if (chip.data.size() <= kBufferSize / 2) {
            buffers.copyTwiceIntoRoml(chip);
        } else {
            buffers.copySixteen(chip);
        }
        copied = true;
    }
    return copied;
}

// Two banks: a ROML chip of up to 4 KB shows twice, one of up to 8 KB once, a larger one runs on into
// ROMH; a ROMH chip at $A000. ROMH shows in the 16K mode the image's lines give.
PacketLayout RossMapper::packetLayout(CartridgeWiringMode wiring) const {
    using L = PacketLayout;
    return L::of(2, {L::upTo(0x8000, L::k8, L::kRoml), L::sized(0x8000, L::k8 + 1, 2 * L::k8, L::kRoml | L::kRomh),
                     L::upTo(0xA000, L::k8, L::kRomh)})
        .linesFixedAs(wiring);
}
