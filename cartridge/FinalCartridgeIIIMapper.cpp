/*
 * Decodes a bank and line register at $DFFF and lets a freeze override it. control holds the
 * register, while frozen and frozenBank take precedence in reapply and readIO until the next
 * register write or reset. Writes, freezes, resets and state loads all end in reapply, which sets
 * the lines and then loads the bank.
 */
#include "cartridge/FinalCartridgeIIIMapper.h"

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

namespace {
constexpr size_t kChipSize = 2 * CartridgeMapper::kBufferSize;
}

FinalCartridgeIIIMapper::Control FinalCartridgeIIIMapper::decode(uint8_t value) {
    Control c;
    c.value = value;
    c.bank = value & 0x03;
    c.exromLevel = (value & 0x10) != 0;
    c.gameLevel = (value & 0x20) != 0;
    // Both levels high means no cartridge mapping. So $00 gives 16K with bank 0, $10 gives Ultimax
    // with bank 0, and $33 names bank 3 but is off.
    c.enabled = !(c.exromLevel && c.gameLevel);
    return c;
}

void FinalCartridgeIIIMapper::saveState(StateWriter& writer) const {
    saveFieldChunk(writer, {control.value, savedControl.value, frozenBank, frozen});
}

bool FinalCartridgeIIIMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    uint8_t bank = 0;
    bool wasFrozen = false;
    uint8_t value = 0, savedValue = 0;
    if (!loadFieldChunk(header, reader, {&value, &savedValue, &bank, &wasFrozen})) return false;
    // The frozen bank is one a control value can name.
    if (bank > 3) return reader.refuse("frozen bank", bank);
    control.value = value;
    savedControl.value = savedValue;
    frozenBank = bank;
    frozen = wasFrozen;
    // The state holds just the raw register values; bank, levels and enabled are derived from them
    // again, so they cannot disagree with the value.
    control = decode(control.value);
    savedControl = decode(savedControl.value);
    return reapply();
}

bool FinalCartridgeIIIMapper::reapply() {
    if (!attached()) return false;
    uint8_t bank = control.bank;
    if (frozen) {
        cartridge->setExromLine(true);
        cartridge->setGameLine(false);
        bank = frozenBank;
    } else if (!control.enabled) {
        cartridge->setExromLine(true);
        cartridge->setGameLine(true);
        // Switched off, the buffers keep their last bank, since the raised lines already hide it.
        // A later write that enables the cartridge loads its bank then.
        return true;
    } else {
        cartridge->setExromLine(control.exromLevel);
        cartridge->setGameLine(control.gameLevel);
    }
    return loadBank(bank);
}

int FinalCartridgeIIIMapper::readIO(uint16_t address) {
    const uint8_t bank = frozen ? frozenBank : control.bank;
    const ChipPacket* chip = buffers.firstChip([bank](const ChipPacket& c) {
        return c.bank == bank && c.loadAddress == 0x8000 && c.data.size() == kChipSize;
    });
    if (chip == nullptr) return -1;
    // $DE00 reads offset $3E00 and $DFFF reads $3FFF, the chip's last byte. The exact size test
    // above keeps this index in range. The read does not look at enabled or hidden, so it answers
    // with the ROM switched off too.
    return chip->data[0x3E00 + (address & 0x1FF)];
}

void FinalCartridgeIIIMapper::writeIO(uint16_t address, uint8_t value) {
    if (address != 0xDFFF || hidden()) return;
    // Cleared before reapply, which would otherwise keep the freeze mapping and ignore the new
    // value.
    frozen = false;
    control = decode(value);
    reapply();
    // Every such write pulses the NMI again, frozen or not.
    if ((value & 0x40) == 0 && cartridge != nullptr) cartridge->requestNMI();
}

bool FinalCartridgeIIIMapper::loadBank(uint8_t bank) { return buffers.loadMirroredBankFirstChip(bank); }

std::string FinalCartridgeIIIMapper::buttonName(int index) const { return freezerButtonName(index, 2); }

void FinalCartridgeIIIMapper::pressButton(int index) {
    if (!attached()) return;
    if (index == 0) freeze();
    if (index == 1) {
        resetLine();
        cartridge->requestWarmReset();
    }
}

// Four banks by bits 0-1 of the register.
PacketLayout FinalCartridgeIIIMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    return PacketLayout::mirrored(4, true);
}

void FinalCartridgeIIIMapper::freeze() {
    // A repeated press must not replace savedControl with the forced value, so the copy is taken
    // only on entry.
    if (!frozen) {
        savedControl = control;
        frozenBank = 0;
        frozen = true;
    }
    control = decode(kFrozenValue);
    // Bank 0 and the Ultimax lines are in place before the NMI is requested, so the handler's
    // vector comes from the cartridge.
    reapply();
    cartridge->requestNMI();
}

void FinalCartridgeIIIMapper::resetLine() {
    if (!attached()) return;
    frozen = false;
    control = decode(0);
    reapply();
}
