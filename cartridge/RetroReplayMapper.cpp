#include "cartridge/RetroReplayMapper.h"

#include "board/Memory.h"
#include "cartridge/Cartridge.h"

uint8_t RetroReplayMapper::bank() const {
    uint8_t b = static_cast<uint8_t>(((control >> 3) & 3) | ((control >> 5) & 4));
    if (extendedBankMode && (extendedControl & 0x20) != 0) b |= 8;
    return b;
}

uint8_t RetroReplayMapper::status() const {
    const uint8_t b = bank();
    uint8_t s = 0;
    if (extendedBankMode) s |= 0x01;
    s |= extendedControl & 0x02;
    if (freezePressed) s |= 0x04;
    s |= static_cast<uint8_t>((b & 3) << 3);
    if (extendedBankMode && (b & 8) != 0) s |= 0x20;
    s |= extendedControl & 0x40;
    if ((b & 4) != 0) s |= 0x80;
    return s;
}

void RetroReplayMapper::saveState(StateWriter& writer) const {
    saveChunk(writer, 1, [&] {
        writer.writeU8(control);
        writer.writeU8(extendedControl);
        for (bool flag : {freezePressed, freezePending, frozen, enabled, killed, extendedWritten, extendedBankMode}) {
            writer.writeBool(flag);
        }
        writer.writeU32(countdown);
    });
}

bool RetroReplayMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1}, [&](uint32_t) {
        uint8_t c = 0, x = 0;
        bool flags[7] = {};
        uint32_t count = 0;
        if (!reader.readU8(c) || !reader.readU8(x)) return false;
        for (bool& flag : flags) {
            if (!reader.readBool(flag)) return false;
        }
        if (!reader.readU32(count)) return false;
        control = c;
        extendedControl = x;
        freezePressed = flags[0];
        freezePending = flags[1];
        frozen = flags[2];
        enabled = flags[3];
        killed = flags[4];
        extendedWritten = flags[5];
        extendedBankMode = flags[6];
        countdown = count;
        return reapply();
    });
}

bool RetroReplayMapper::reapply() {
    if (!attached()) return false;
    memory->cartRamAtRoml = false;
    memory->cartRamAtRomh = false;
    if (!enabled) {
        cartridge->setExromLine(true);
        cartridge->setGameLine(true);
        clearAllRegions();
        return true;
    }
    if (frozen) {
        cartridge->setExromLine(false);
        cartridge->setGameLine(true);
        return loadBank(0);
    }
    bool exrom = false, game = false;
    if (ramConfiguration()) {
        const bool sixteen = (extendedControl & 0x02) != 0;
        exrom = !sixteen;
        game = false;
        memory->cartRamAtRoml = true;
        memory->cartRamAtRomh = sixteen;
    } else {
        switch (control & 3) {
        case 0: exrom = false; game = false; break;
        case 2: exrom = true; game = false; break;
        default: exrom = false; game = true; break;
        }
    }
    cartridge->setExromLine(exrom);
    cartridge->setGameLine(game);
    return loadBank(bank());
}

// The mirrored bank load, except that a chip's ROML bytes reach the Ultimax buffer only while frozen.
bool RetroReplayMapper::loadBank(uint8_t requested) {
    if (!attached()) return false;
    if (!frozen && ramConfiguration()) return true;
    const uint8_t b = frozen ? 0 : requested;
    clearAllRegions();
    bool found = false;
    for (const ChipPacket& chip : cartridge->chips) {
        if (chip.bank != b) continue;
        found = true;
        const size_t size = chip.data.size();
        if (size == 0) continue;
        if (size == kBufferSize && chip.loadAddress == 0xA000) {
            copyIntoRegion(chip.data, 0, kBufferSize, kRomh, 0);
            continue;
        }
        if (size == kBufferSize && chip.loadAddress == 0xE000) {
            copyIntoRegion(chip.data, 0, kBufferSize, kUltimax, 0);
            continue;
        }
        copyIntoRegion(chip.data, 0, kBufferSize, kRoml, 0);
        if (size == 2 * kBufferSize) copyIntoRegion(chip.data, kBufferSize, kBufferSize, kRomh, 0);
        if (frozen) copyIntoRegion(chip.data, 0, kBufferSize, kUltimax, 0);
    }
    return found;
}

int RetroReplayMapper::readIO(uint16_t address) {
    if (address == 0xDE00 || address == 0xDE01) return status();
    return -1;
}

void RetroReplayMapper::writeIO(uint16_t address, uint8_t value) {
    if (killed) return;
    if (address == 0xDE00) writeControl(value);
    if (address == 0xDE01) writeExtended(value);
}

void RetroReplayMapper::writeControl(uint8_t value) {
    control = value;
    if (frozen) {
        if ((value & 0x40) != 0) {
            countdown = 0;
            freezePending = false;
            frozen = false;
        } else {
            control = static_cast<uint8_t>((value & 0xFC) | 1);
        }
    }
    if ((value & 0x04) != 0) {
        enabled = false;
        killed = true;
    }
    reapply();
}

// Bits 1, 2 and 6 can be written once after power-on or Reset; later writes keep them.
void RetroReplayMapper::writeExtended(uint8_t value) {
    uint8_t x = 0;
    if (extendedBankMode) {
        x = value & static_cast<uint8_t>(~0x40);
    } else if (!extendedWritten) {
        extendedWritten = true;
        x = value & static_cast<uint8_t>(~0x20);
    } else {
        x = static_cast<uint8_t>((value & 0x99) | (extendedControl & 0x46));
    }
    extendedControl = x;
    control = static_cast<uint8_t>((control & ~0x98) | (x & 0x98));
    reapply();
}

void RetroReplayMapper::powerOn() {
    freezePressed = freezePending = frozen = killed = extendedWritten = false;
    enabled = true;
    countdown = 0;
    control = 0;
    extendedControl = 0;
    if (memory) {
        memory->cartRamAtRoml = false;
        memory->cartRamAtRomh = false;
    }
    reapply();
}

void RetroReplayMapper::tick(uint32_t cycles) {
    if (!freezePending || cycles == 0) return;
    if (cycles >= countdown) {
        countdown = 0;
        freezePressed = false;
        freezePending = false;
        frozen = true;
        reapply();
    } else {
        countdown -= cycles;
    }
}

std::string RetroReplayMapper::buttonName(int index) const {
    return index == 0 ? "Freeze" : index == 1 ? "Reset" : "";
}

void RetroReplayMapper::pressButton(int index) {
    if (!attached()) return;
    if (index == 0) {
        if ((extendedControl & 0x04) != 0 || freezePending || frozen) return;
        countdown = kFreezeDelay;
        freezePressed = true;
        freezePending = true;
        cartridge->requestNMI();
    } else if (index == 1) {
        control &= static_cast<uint8_t>(~0x04);
        killed = false;
        extendedWritten = false;
        freezePressed = freezePending = frozen = false;
        enabled = true;
        countdown = 0;
        reapply();
        cartridge->requestWarmReset();
    }
}
