/*
 * Turns the registers at $DE00 and $DE01 into EXROM and GAME levels, RAM routing flags and a ROM
 * bank in the buffers. Register writes, resets and freezes first change the fields and then call
 * apply, which derives everything the machine sees from them. A freeze takes two steps: the button
 * sets freezePressed and starts the wait for the interrupt's pushes, and switchToFreeze then sets
 * frozen. Saved states hold the registers and flags alone, so loading ends in reapply to rebuild
 * the rest.
 */
#include "cartridge/RetroReplayMapper.h"

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

uint8_t RetroReplayMapper::bank() const {
    // Bits 3-4 become bank bits 0-1 and bit 7 becomes bank bit 2: a control of 0x98 gives 3 | 4 =
    // bank 7, or 15 in flash mode with $DE01 bit 5 set.
    uint8_t b = static_cast<uint8_t>(((control >> 3) & 3) | ((control >> 5) & 4));
    if (extendedBankMode && (extendedControl & 0x20) != 0) b |= 8;
    return b;
}

// The image's subtype byte names the variant.
bool RetroReplayMapper::nordicReplay() const { return cartridge != nullptr && cartridge->header[0x1A] == 1; }

uint8_t RetroReplayMapper::status() const {
    const uint8_t b = bank();
    uint8_t s = 0;
    if (extendedBankMode) s |= 0x01;
    s |= extendedControl & 0x02;
    if (freezePressed) s |= 0x04;
    // The bank goes back to the register's own bit positions: bank 5 shows as 0x08 here and 0x80
    // below.
    s |= static_cast<uint8_t>((b & 3) << 3);
    if (extendedBankMode && (b & 8) != 0) s |= 0x20;
    s |= extendedControl & 0x40;
    if ((b & 4) != 0) s |= 0x80;
    return s;
}

// Version 2 leaves the pending freeze to the port's chunk; version 1 kept it here as a flag and a
// count of cycles, and such a freeze waits for the interrupt's pushes again.
void RetroReplayMapper::saveState(StateWriter& writer) const {
    saveChunk(writer, 2, [&] {
        writer.writeU8(control);
        writer.writeU8(extendedControl);
        // The order must match loadState, which reads freezePressed by itself and the other five
        // into flags[0] to flags[4]. placedBank is not saved, because reapply places the bank
        // anew.
        for (bool flag : {freezePressed, frozen, enabled, killed, extendedWritten, extendedBankMode}) {
            writer.writeBool(flag);
        }
    });
}

bool RetroReplayMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1, 2}, [&](uint32_t version) {
        uint8_t c = 0, x = 0;
        bool pressed = false, pending = false, flags[5] = {};
        uint32_t count = 0;
        if (!reader.readU8(c) || !reader.readU8(x) || !reader.readBool(pressed)) return false;
        // Version 1 has the pending flag between freezePressed and the other flags, and its count
        // at the end. Both must be read to stay in step, though the count's value is not used.
        if (version == 1 && !reader.readBool(pending)) return false;
        for (bool& flag : flags) {
            if (!reader.readBool(flag)) return false;
        }
        if (version == 1 && !reader.readU32(count)) return false;
        // Fields change only after every read has succeeded, so a short chunk leaves the registers
        // as they were. Bit 6 is masked out as in writeControl.
        control = static_cast<uint8_t>(c & ~0x40);
        extendedControl = x;
        freezePressed = pressed;
        frozen = flags[0];
        // killed wins over enabled, so a loaded cartridge cannot be switched off for writes and
        // still drive its lines.
        enabled = flags[1] && !flags[2];
        killed = flags[2];
        extendedWritten = flags[3];
        extendedBankMode = flags[4];
        freezeWritesLeft = pending && !frozen ? kInterruptPushes : 0;
        return reapply();
    });
}

bool RetroReplayMapper::reapply() { return apply(true); }

// Derives lines, RAM flags and bank from the registers. With force false the ROM copy is skipped
// when the bank is already placed; a loaded state needs force, since the buffers may hold
// something else.
bool RetroReplayMapper::apply(bool force) {
    if (!attached()) return false;
    if (!enabled) {
        memory->cartRamAtRoml = false;
        memory->cartRamAtRomh = false;
        memory->cartRamAtRomhAlone = false;
        cartridge->setExromLine(true);
        cartridge->setGameLine(true);
        return true;
    }
    // Bit 0 pulls GAME low, bit 1 releases EXROM; a freeze holds Ultimax.
    const bool exrom = frozen || (control & 0x02) != 0;
    // True means a high line. Mode bits 0 give 8K (EXROM low), 1 gives 16K (both low), 2 gives off
    // (both high) and 3 gives Ultimax (GAME low).
    const bool game = !frozen && (control & 0x01) == 0;
    const bool nordicPower = nordicPowerMode();
    // Nordic Power mode has the mode bits of "off", so both lines are pulled low here to get 16K
    // instead.
    cartridge->setExromLine(exrom && !nordicPower);
    cartridge->setGameLine(game && !nordicPower);
    memory->cartRamAtRoml = ramSelected() && !nordicPower;
    memory->cartRamAtRomh = nordicPower;
    memory->cartRamAtRomhAlone = nordicPower;
    decodesRamWrites = nordicReplay();
    // Only bits 3-4 count for RAM, which has four banks: 0x18 gives 3 * 8 KB = 0x6000. Bit 7
    // changes the ROM bank alone.
    cartridge->ramWindowBase = static_cast<uint16_t>(((control >> 3) & 3) * kBufferSize);
    if (!force && bank() == placedBank) return true;
    return loadBank(bank());
}

// One flash chip answers ROML and ROMH: the bank shows at $8000 and again at $A000 and $E000.
bool RetroReplayMapper::loadBank(uint8_t requested) {
    if (!attached()) return false;
    // Noted before the copy, so a bank that is not found is not looked up again until the number
    // changes or a load is forced.
    placedBank = requested;
    const bool found = buffers.loadMirroredBank(requested);
    if (found && !buffers.bringsUpperHalf(requested)) buffers.mirrorRomlAbove();
    return found;
}

// Bits 3, 4 and 7 of $DE00 pick eight banks, and flash mode's fourth bit sixteen.
PacketLayout RetroReplayMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    return PacketLayout::mirrored(16);
}

int RetroReplayMapper::windowOffset(uint16_t address) const {
    // The offset keeps the low address byte in the bank's matching page: $DE10 gives 0x1E10 and
    // $DF10 gives 0x1F10. $DE00 and $DE01 stay out because they are the registers.
    if (reuMapped()) return address >= 0xDE02 && address <= 0xDEFF ? 0x1E00 + (address & 0xFF) : -1;
    return address >= 0xDF00 ? 0x1F00 + (address & 0xFF) : -1;
}

uint16_t RetroReplayMapper::windowRamOffset(int offset) const {
    const bool allowBank = (extendedControl & 0x02) != 0;
    // With a base of 0x4000, offset 0x1F10 reaches RAM at 0x5F10 if allow bank is set, and at
    // 0x1F10 if not.
    return static_cast<uint16_t>((allowBank ? cartridge->ramWindowBase : 0) + offset);
}

int RetroReplayMapper::readIO(uint16_t address) {
    if (!attached() || !enabled) return -1;
    if (address == 0xDE00 || address == 0xDE01) return status();
    const int offset = windowOffset(address);
    if (offset < 0) return -1;
    // RAM answers only when bit 5 selects it and the cartridge has usable RAM; otherwise the
    // window shows the placed ROM bank.
    if (ramSelected() && cartridge->ramUsable()) return cartridge->readRam(windowRamOffset(offset));
    return memory->readCartridgeRom(static_cast<uint16_t>(offset), kRoml);
}

void RetroReplayMapper::writeIO(uint16_t address, uint8_t value) {
    // After bit 2 of $DE00 has set killed, no register write gets through; clearRegisters, on
    // reset or power-on, brings the cartridge back.
    if (!attached() || killed) return;
    if (address == 0xDE00) {
        writeControl(value);
    } else if (address == 0xDE01) {
        writeExtended(value);
    } else if (const int offset = windowOffset(address); offset >= 0 && ramSelected()) {
        cartridge->writeRam(windowRamOffset(offset), value);
    }
}

void RetroReplayMapper::writeControl(uint8_t value) {
    // Bit 6 is a strobe that ends a freeze; it is not kept.
    control = static_cast<uint8_t>(value & ~0x40);
    // The freeze ends before apply runs, so the mode bits of this same write set the lines: 0x40
    // leaves Ultimax straight for 8K with $DE00 cleared.
    if ((value & 0x40) != 0 && frozen) {
        frozen = false;
        freezePressed = false;
    }
    if ((value & 0x04) != 0) {
        enabled = false;
        killed = true;
    }
    apply(false);
}

// Bits 1, 2 and 6 take their first write after a reset; later writes keep them.
void RetroReplayMapper::writeExtended(uint8_t value) {
    uint8_t x = 0;
    if (extendedBankMode) {
        x = value & static_cast<uint8_t>(~0x40);
    } else if (!extendedWritten) {
        extendedWritten = true;
        x = value & static_cast<uint8_t>(~0x20);
    } else {
        // 0x99 takes bits 0, 3, 4 and 7 from the new value and 0x46 keeps bits 1, 2 and 6: 0x42
        // followed by a write of 0x88 gives 0xCA.
        x = static_cast<uint8_t>((value & 0x99) | (extendedControl & 0x46));
    }
    extendedControl = x;
    // The bank bits are shared, so they are copied into control; its mode bits and RAM select
    // stay.
    control = static_cast<uint8_t>((control & ~0x98) | (x & 0x98));
    apply(false);
}

void RetroReplayMapper::clearRegisters(uint8_t keptExtended) {
    dropPendingFreeze();
    freezePressed = frozen = killed = extendedWritten = false;
    enabled = true;
    control = 0;
    // The mask decides what survives: nothing at power-on, kKeptByReset on a reset. Neither keeps
    // bit 5, so bank() is 0 afterwards in flash mode too.
    extendedControl &= keptExtended;
    apply(false);
}

void RetroReplayMapper::powerOn() { clearRegisters(0); }

// Status bit 2 stays set through the freeze: the freezer's code reads it to tell a freeze from a
// reset.
void RetroReplayMapper::switchToFreeze() {
    // Must be set before apply, since a control of 0 without it would give 8K instead of Ultimax.
    frozen = true;
    control = 0;
    apply(false);
}

std::string RetroReplayMapper::buttonName(int index) const {
    return index == 0 ? "Freeze" : index == 1 ? "Reset" : "";
}

void RetroReplayMapper::pressButton(int index) {
    if (!attached()) return;
    if (index == 0) {
        // A press does nothing while freezing is disabled by $DE01 bit 2, the cartridge is off, or
        // a freeze is pending or running.
        if ((extendedControl & 0x04) != 0 || !enabled || freezePending() || frozen) return;
        freezePressed = true;
        awaitInterruptPushes();
    } else if (index == 1) {
        // Registers first, so the lines already show 8K with bank 0 when the reset is requested.
        clearRegisters(kKeptByReset);
        cartridge->requestWarmReset();
    }
}
