/*
 * Decodes the drive processor's addresses to RAM, ROM, the CIA and the floppy controller, and
 * remembers the last byte on the bus. Chip accesses and ticks can change an interrupt flag, so
 * controller accesses and every tick end by refreshing the drive's interrupt line. CIA port
 * traffic is also recorded with the code address that caused it.
 */
#include "iec/D1581Memory.h"

#include "cpu/CPU.h"
#include "iec/D1581.h"
#include "iec/DriveRamPayload.h"

// RAM and ROM are plain bytes; the processor takes them itself, leaving them on the bus as read()
// and write() would. ROM writes still take the call, which only latches the byte.
D1581Memory::D1581Memory() {
    fdc.sectorLength = 512;
    // These are page numbers and counts: $0000-$1FFF writable, $8000-$FFFF read-only. The latch
    // pointer below lets direct accesses update lastBusValue as well.
    mapFastPages(0x00, 0x20, ram.data(), ram.size(), true);
    mapFastPages(0x80, 0x80, rom.data(), rom.size(), false);
    latchDataIn(&lastBusValue);
}

uint8_t D1581Memory::read(uint16_t address) {
    uint8_t value;
    if (address >= 0x8000) {
        value = rom[address - 0x8000u];
    } else if (address < 0x2000) {
        value = ram[address];
    } else if (address >= 0x6000) {
        value = fdc.readRegister(uint16_t(address & 3));
        // A status read drops INTRQ; the processor sees it at once.
        if (drive != nullptr) drive->updateIrq();
    } else if (address >= 0x4000) {
        // Only the low four bits select a register, so the CIA repeats every 16 bytes up to $5FFF:
        // $4011 is register 1.
        const uint8_t reg = uint8_t(address & 15);
        value = cia.readRegister(reg);
        if (reg == DriveCIA::PRB) {
            const uint16_t pc = processor != nullptr ? processor->pc : 0xFFFF;
            cia.recordRead(pc, callerAddress(), address, reg, value);
        }
    } else {
        value = lastBusValue;
    }
    lastBusValue = value;
    return value;
}

void D1581Memory::write(uint16_t address, uint8_t value) {
    // Latched before decoding, so even a write to ROM or to the empty area shows up in a later
    // open-bus read.
    lastBusValue = value;
    if (address < 0x2000) {
        ram[address] = value;
    } else if (address >= 0x8000 || address < 0x4000) {
        return;
    } else if (address >= 0x6000) {
        fdc.writeRegister(uint16_t(address & 3), value);
        if (drive != nullptr) drive->updateIrq();
    } else {
        const uint8_t reg = uint8_t(address & 15);
        cia.writeRegister(reg, value);
        if (reg == DriveCIA::PRB || reg == DriveCIA::DDRB || reg == DriveCIA::SDR || reg == DriveCIA::ICR ||
            reg == DriveCIA::CRA) {
            uint16_t pc = 0xFFFF;
            // Steps back over a three-byte absolute store: a pc of $8103 is recorded as $8100.
            if (processor != nullptr && processor->pc != 0xFFFF) pc = uint16_t(processor->pc - 3);
            cia.recordWrite(pc, callerAddress(), address, reg, value);
        }
    }
}

uint16_t D1581Memory::callerAddress() const {
    if (processor == nullptr) return 0xFFFF;
    // JSR pushes the address of its own last byte, hence the + 1 below. With sp 0xFB the bytes
    // come from $01FC and $01FD; the cast wraps the offset within the stack page. The result is a
    // return address only if the routine has pushed nothing since.
    const uint8_t low = ram[0x0100u + uint8_t(processor->sp + 1)];
    const uint8_t high = ram[0x0100u + uint8_t(processor->sp + 2)];
    return uint16_t(((high << 8) | low) + 1);
}

void D1581Memory::tick(int cycles) {
    cia.tick(uint32_t(cycles));
    fdc.tick(uint32_t(cycles));
    if (drive != nullptr) drive->updateIrq();
}

// The owner must not be null, as its mechanics are taken here.
void D1581Memory::attach(D1581* owner) {
    drive = owner;
    cia.drive = owner;
    fdc.setHost(&owner->mechanics);
}

void D1581Memory::resetChips() {
    lastBusValue = 0xFF;
    cia.reset();
    fdc.reset();
    // Set again so that sectors are 512 bytes whatever the controller's reset leaves.
    fdc.sectorLength = 512;
}

void D1581Memory::reset() {
    ram.fill(0);
    resetChips();
}

bool D1581Memory::loadRom(const std::string& path) {
    // RAM is cleared even if loading fails; the chips are reset only on success.
    ram.fill(0);
    if (!DriveRomImage::load(path, rom)) return false;
    resetChips();
    return true;
}

void D1581Memory::saveState(StateWriter& writer) const {
    DriveRamPayload::save(writer, ram.data(), ram.size(), lastBusValue);
}

bool D1581Memory::loadState(StateReader& reader) { return DriveRamPayload::load(reader, ram.data(), ram.size(), lastBusValue); }
