#include "cartridge/PagefoxMapper.h"

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

void PagefoxMapper::saveState(StateWriter& writer) const { saveFieldChunk(writer, {control}); }

bool PagefoxMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    uint8_t value = 0;
    if (!loadFieldChunk(header, reader, {&value})) return false;
    control = value;
    return reapply();
}

bool PagefoxMapper::reapply() { return apply(); }

bool PagefoxMapper::apply() {
    if (!attached()) return false;
    const bool on = enabled();
    cartridge->setExromLine(!on);
    cartridge->setGameLine(!on);
    // The EPROMs answer from the buffers; the RAM and the empty socket through readIO.
    romReadPages = on && chip() >= kRamChip ? 0x0F00 : 0;
    memory->cartridgeDecodesWrites = ramSelected();
    if (!on || chip() >= kRamChip) return true;
    return loadBank(static_cast<uint8_t>(chip() * 2 + half()));
}

int PagefoxMapper::readIO(uint16_t address) {
    if (!attached() || address < 0x8000 || address >= 0xC000 || !enabled()) return -1;
    if (chip() == kNoChip) return memory->lastBusValue;
    return cartridge->readRam(ramOffset(address));
}

void PagefoxMapper::writeIO(uint16_t address, uint8_t value) {
    if (!attached()) return;
    if (address >= 0x8000 && address < 0xC000) {
        if (ramSelected()) cartridge->writeRam(ramOffset(address), value);
        return;
    }
    if (address < 0xDE80 || address > 0xDEFF) return;
    control = value;
    apply();
}

// A bank is a 16 KB half of an EPROM: one 16 KB chip at $8000, or 8 KB chips at $8000 and $A000.
bool PagefoxMapper::loadBank(uint8_t bank) {
    if (!attached()) return false;
    buffers.clearAllRegions();
    const ChipPacket* whole = buffers.firstChip([bank](const ChipPacket& chip) {
        return chip.bank == bank && chip.loadAddress == 0x8000 && chip.data.size() == 2 * kBufferSize;
    });
    if (whole != nullptr) {
        buffers.copySixteen(*whole);
        return true;
    }
    return buffers.placeEightKChips(bank, false);
}

// Four 16 KB banks: one chip at $8000, or 8 KB at $8000 and $A000.
PacketLayout PagefoxMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    using L = PacketLayout;
    return L::of(4, {L::exactly(0x8000, 2 * L::k8, L::kRoml | L::kRomh), L::exactly(0x8000, L::k8, L::kRoml),
                     L::exactly(0xA000, L::k8, L::kRomh)});
}

void PagefoxMapper::powerOn() {
    control = 0;
    apply();
}
