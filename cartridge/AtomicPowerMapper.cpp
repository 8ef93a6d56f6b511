#include "cartridge/AtomicPowerMapper.h"

#include "board/Memory.h"
#include "cartridge/Cartridge.h"

void AtomicPowerMapper::saveState(StateWriter& writer) const {
    saveFieldChunk(writer, {control, currentBank, ramActive, frozen, savedControl, savedBank});
}

bool AtomicPowerMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!loadFieldChunk(header, reader, {&control, &currentBank, &ramActive, &frozen, &savedControl, &savedBank})) return false;
    lastPlacedBank = kNoBank;  // the next re-apply places the bank
    return reapply();
}

bool AtomicPowerMapper::reapply() {
    if (!attached()) return false;
    if (disabled()) {
        ramActive = false;
        cartridge->setExromLine(true);
        cartridge->setGameLine(true);
        memory->cartRamAtRoml = false;
        return true;
    }
    ramActive = ramBit();
    memory->cartRamAtRoml = ramBit();
    cartridge->setExromLine(exromBit());
    cartridge->setGameLine(!gameBit());
    if (bank() != lastPlacedBank) {
        if (!loadBank(bank())) return false;
        lastPlacedBank = bank();
    }
    currentBank = bank();
    return true;
}

int AtomicPowerMapper::readIO(uint16_t address) {
    if (!attached() || address < 0xDF00) return -1;
    const uint16_t offset = static_cast<uint16_t>(0x1F00 + (address & 0xFF));
    if (ramActive && cartridge->ramUsable()) return cartridge->readRam(offset);
    return memory->readCartridgeRom(offset, kRoml);
}

void AtomicPowerMapper::writeIO(uint16_t address, uint8_t value) {
    if (!attached()) return;
    if (address >= 0xDF00) {
        if (ramActive) cartridge->writeRam(static_cast<uint16_t>(0x1F00 + (address & 0xFF)), value);
        return;
    }
    control = value;
    if ((value & 0x40) != 0 && frozen) {
        frozen = false;
        control = savedControl;
    }
    reapply();
}

// A 32 KB chip at $8000 holds all four banks when the image has no chip for the bank itself.
bool AtomicPowerMapper::loadBank(uint8_t requested) {
    if (!attached()) return false;
    const uint8_t b = requested & 3;
    currentBank = b;
    if (loadFirstLargeChip(b, true)) return true;
    for (const ChipPacket& chip : cartridge->chips) {
        if (chip.loadAddress != 0x8000 || chip.data.size() != 4 * kBufferSize) continue;
        copyIntoRegion(chip.data, b * kBufferSize, kBufferSize, kRoml, 0);
        copyIntoRegion(chip.data, b * kBufferSize, kBufferSize, kUltimax, 0);
        return true;
    }
    return false;
}

std::string AtomicPowerMapper::buttonName(int index) const {
    return index == 0 ? "Freeze" : index == 1 ? "Reset" : "";
}

void AtomicPowerMapper::pressButton(int index) {
    if (!attached()) return;
    if (index == 0) {
        if (!frozen) {
            frozen = true;
            savedControl = control;
            savedBank = currentBank;
        }
        control = 0;
        reapply();
        cartridge->requestNMI();
    } else if (index == 1) {
        frozen = false;
        reapply();
        cartridge->requestWarmReset();
    }
}
