/*
 * Decodes two registers into a bank, a memory mode and a RAM switch, all held in a Registers
 * block, which reapply turns into lines and windows. Writes to $DF00 and $DF01 change the block
 * and then call reapply. A freeze copies the block to saved, and reapply takes it back when a
 * control write has raised the release flag. A state load decodes the stored bytes into fresh
 * blocks before it applies them.
 */
#include "cartridge/SuperSnapshotV4Mapper.h"

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

namespace {

// The last 256 bytes of 8 KB: adding the low address byte gives $1F00-$1FFF, for the RAM and the
// ROM chip alike.
constexpr uint16_t kRamWindow = 0x1F00;

void writeBlock(StateWriter& writer, const SuperSnapshotV4Mapper::Registers& r) {
    for (uint8_t byte : {r.control, r.df01, r.previousControl, r.counter}) writer.writeU8(byte);
}

bool readBlock(StateReader& reader, SuperSnapshotV4Mapper::Registers& r) {
    // A failed read can leave r half filled, so loadState passes in temporaries.
    return reader.readU8(r.control) && reader.readU8(r.df01) && reader.readU8(r.previousControl) &&
           reader.readU8(r.counter);
}

// Lines and RAM for a control value alone (no release, no counter).
void decodeTable(SuperSnapshotV4Mapper::Registers& r, uint8_t value) {
    // With bits 0 and 1 clear, bit 7 decides: $00 shows the RAM in 8K mode, $80 the ROM in 16K
    // mode. Otherwise the RAM is out and bit 0 picks the mode: $02 gives 16K, $01 and $03 give 8K.
    if ((value & 0x03) != 0) {
        r.ramAtRoml = false;
        r.sixteen = (value & 0x01) == 0;
    } else {
        r.ramAtRoml = (value & 0x80) == 0;
        r.sixteen = !r.ramAtRoml;
    }
    r.bank = (value >> 2) & 1;
    r.off = (value & 0x08) != 0;
}

// These bits are part of the version 2 chunk; moving them would misread states already saved.
constexpr uint8_t kRamFlag = 0x01, kSixteenFlag = 0x02;

uint8_t countedFlags(const SuperSnapshotV4Mapper::Registers& r) {
    return static_cast<uint8_t>((r.ramAtRoml ? kRamFlag : 0) | (r.sixteen ? kSixteenFlag : 0));
}

void takeCountedFlags(SuperSnapshotV4Mapper::Registers& r, uint8_t flags) {
    r.ramAtRoml = (flags & kRamFlag) != 0;
    r.sixteen = (flags & kSixteenFlag) != 0;
}

}  // namespace

void SuperSnapshotV4Mapper::Registers::writeControl(uint8_t value) {
    control = value;
    decodeTable(*this, value);
    // Must run before previousControl is overwritten: $02 after $00 releases, a second $02 does
    // not.
    release = (value & 0x02) != 0 && (previousControl & 0x02) == 0;
    previousControl = value;
}

void SuperSnapshotV4Mapper::Registers::count(uint8_t value) {
    // The casts keep the comparison in eight bits: from 0, a write of 255 is one lower, and from
    // 255, a write of 0 is one higher. Any other value moves the counter alone.
    if (value == static_cast<uint8_t>(counter - 1)) {
        ramAtRoml = true;
        sixteen = false;
    } else if (value == static_cast<uint8_t>(counter + 1)) {
        ramAtRoml = false;
        sixteen = (control & 0x01) == 0;
    }
    counter = value;
}

void SuperSnapshotV4Mapper::Registers::decodeStored() {
    decodeTable(*this, control);
    count(df01);
    release = false;
}

// Version 2 adds, per block, what the $DF01 counting did to the RAM and the mode: the four bytes
// alone cannot tell a RAM switched in by counting down from one never switched.
void SuperSnapshotV4Mapper::saveState(StateWriter& writer) const {
    saveChunk(writer, 2, [&] {
        writeBlock(writer, regs);
        writeBlock(writer, saved);
        writer.writeU8(countedFlags(regs));
        writer.writeU8(countedFlags(saved));
    });
}

bool SuperSnapshotV4Mapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1, 2}, [&](uint32_t version) {
        Registers loaded, loadedCopy;
        if (!readBlock(reader, loaded) || !readBlock(reader, loadedCopy)) return false;
        loaded.decodeStored();
        loadedCopy.decodeStored();
        if (version >= 2) {
            uint8_t flags = 0, copyFlags = 0;
            if (!reader.readU8(flags) || !reader.readU8(copyFlags)) return false;
            // The flags go in after decodeStored, which would overwrite them.
            takeCountedFlags(loaded, flags);
            takeCountedFlags(loadedCopy, copyFlags);
        }
        regs = loaded;
        saved = loadedCopy;
        frozen = false;
        // Makes reapply copy the bank even if the same number was placed before the load.
        placedBank = kNonePlaced;
        return reapply();
    });
}

bool SuperSnapshotV4Mapper::reapply() {
    if (!attached()) return false;
    // Handled first, since everything below reads regs; decodeStored also clears the flag, so the
    // release happens once.
    if (regs.release) {
        frozen = false;
        regs = saved;
        regs.decodeStored();
    }
    if (regs.off) {
        cartridge->setExromLine(true);
        cartridge->setGameLine(true);
        memory->cartRamAtRoml = false;
        return true;
    }
    // The copy is skipped when the bank is already in place; a failed load returns before the
    // lines change.
    if (regs.bank != placedBank && !loadBank(regs.bank)) return false;
    memory->cartRamAtRoml = regs.ramAtRoml;
    // Register writes during a freeze can change the bank, but the Ultimax lines and the RAM stay.
    if (frozen) {
        cartridge->setExromLine(true);
        cartridge->setGameLine(false);
        memory->cartRamAtRoml = true;
        return true;
    }
    cartridge->setExromLine(false);
    cartridge->setGameLine(!regs.sixteen);
    regs.release = false;
    return true;
}

int SuperSnapshotV4Mapper::readIO(uint16_t address) {
    if (!attached()) return -1;
    const auto offset = static_cast<uint16_t>(kRamWindow + (address & 0xFF));
    if (address < 0xDF00) return cartridge->readRam(offset);
    if (address == 0xDF00) return -1;
    if (address == 0xDF01) return regs.df01;
    // A freeze places bank 0 without touching regs.bank, so the placed bank is the one to show.
    const uint8_t shown = placedBank == kNonePlaced ? regs.bank : static_cast<uint8_t>(placedBank & 1);
    const ChipPacket* chip = buffers.firstChip([&](const ChipPacket& c) {
        // The size test keeps the offset, at most $1FFF, inside the chip.
        return c.bank == shown && c.loadAddress == 0x8000 && (c.data.size() == kBufferSize || c.data.size() == 2 * kBufferSize);
    });
    return chip == nullptr ? -1 : chip->data[offset];
}

void SuperSnapshotV4Mapper::writeIO(uint16_t address, uint8_t value) {
    if (!attached()) return;
    if (address < 0xDF00) {
        cartridge->writeRam(static_cast<uint16_t>(kRamWindow + (address & 0xFF)), value);
    } else if (address == 0xDF00) {
        regs.writeControl(value);
        reapply();
    } else if (address == 0xDF01) {
        regs.df01 = value;
        regs.count(value);
        reapply();
    }
}

bool SuperSnapshotV4Mapper::loadBank(uint8_t bank) {
    placedBank = bank & 1;
    return buffers.loadMirroredBankFirstChip(placedBank);
}

// Two banks by bit 2 of the register.
PacketLayout SuperSnapshotV4Mapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    return PacketLayout::mirrored(2, true);
}

void SuperSnapshotV4Mapper::enterFreeze() {
    // A second press must not replace saved with registers written since the first.
    if (frozen) return;
    frozen = true;
    saved = regs;
}
