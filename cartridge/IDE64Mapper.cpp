/*
 * Decodes the cartridge's I/O addresses and maps its banked ROM into the C64. Reads and writes are
 * split by address among the ATA controller, the clock, the bank and mode registers, a ROM window
 * and, in Ultimax mode, cartridge RAM. A bank or mode write updates the fields, recomposes the
 * status byte and calls reapply, which makes sure the ROM is built and then sets the lines and
 * regions. Saved states rely on that status byte, from which loading recovers the bank and both
 * lines.
 */
#include "cartridge/IDE64Mapper.h"

#include <algorithm>
#include <tuple>

#include "cartridge/Cartridge.h"

namespace {
constexpr size_t kBankSize = 16384;
constexpr uint8_t kModeOff = 2;
constexpr uint8_t kModeUltimax = 3;

// EXROM, GAME per mode: 8K, 16K, off, Ultimax.
constexpr bool kModeExrom[4] = {false, false, true, true};
constexpr bool kModeGame[4] = {true, false, true, false};
}  // namespace

// The controller keeps pointers to the slots' devices, so attaching or ejecting an image changes
// what it sees without wiring it again.
IDE64Mapper::IDE64Mapper() {
    chunkTag = "ID64";
    ata.attachDevice(0, &device0);
    ata.attachDevice(1, &device1);
}

// Bank 2 in Ultimax (EXROM high, GAME low) with bit 4 set gives 0x01 + 0x08 + 0x10 = 0x19.
// loadState takes the same bits apart, so the two must change together.
uint8_t IDE64Mapper::composeStatus() const {
    return static_cast<uint8_t>((exromLine ? 0x01 : 0) | (gameLine ? 0x02 : 0) | ((bank & 3) << 2) |
                                (statusBit4 ? 0x10 : 0));
}

bool IDE64Mapper::buildRom() {
    // Each bank or mode change comes through here, so a ROM already built only has its size
    // checked.
    if (!rom.empty()) return rom.size() == kRomSize;
    if (cartridge == nullptr) return false;
    // Bytes that no chip packet covers read as 0xFF.
    rom.assign(kRomSize, 0xFF);
    for (const ChipPacket& chip : cartridge->chips) {
        const size_t offset = static_cast<size_t>(chip.bank) * kBankSize;
        if (offset + chip.data.size() > kRomSize) return false;
        std::copy(chip.data.begin(), chip.data.end(), rom.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    return true;
}

bool IDE64Mapper::applyBanking() {
    // All three regions are emptied first, so ROM from the previous mode cannot linger where the
    // new one shows none.
    for (int region : {kRoml, kRomh, kUltimax}) cartridge->clearRegion(region);
    if (disabled) {
        cartridge->setGameLine(true);
        cartridge->setExromLine(true);
        refreshClaim();
        return true;
    }
    cartridge->setGameLine(gameLine);
    cartridge->setExromLine(exromLine);
    refreshClaim();
    if (gameLine && exromLine) return true;
    // Bank 2 starts at 32768: its lower 8 KB go to ROML, and the upper 8 KB from 40960 go to ROMH
    // or the Ultimax region.
    const size_t base = static_cast<size_t>(bank & 3) * kBankSize;
    buffers.copyIntoRegion(rom, base, 0x2000, kRoml, 0);
    // GAME high with EXROM low is 8K mode, where the upper half stays hidden.
    if (gameLine) return true;
    buffers.copyIntoRegion(rom, base + 0x2000, 0x2000, exromLine ? kUltimax : kRomh, 0);
    return true;
}

bool IDE64Mapper::reapply() {
    if (!attached() || !buildRom()) return false;
    return applyBanking();
}

// The bank register decides what is mapped, whatever bank the caller names.
bool IDE64Mapper::loadBank(uint8_t /*bank*/) { return reapply(); }

void IDE64Mapper::refreshClaim() { claimsAddresses = !disabled && ultimax(); }

// Covers just the Ultimax ranges that readIO answers itself; $8000 and $E000 are served from the
// copied regions.
bool IDE64Mapper::handlesAddress(uint16_t address) {
    if (disabled || !ultimax()) return false;
    return (address >= 0x1000 && address <= 0x7FFF) || (address >= 0xA000 && address <= 0xCFFF);
}

// Four 16 KB banks at $8000; a bank's upper half shows at $A000 in 16K mode and at $E000 in Ultimax.
PacketLayout IDE64Mapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    using L = PacketLayout;
    return L::of(4, {L::upTo(0x8000, 2 * L::k8, L::kRoml | L::kRomh)});
}

void IDE64Mapper::resetRegisters() {
    ata.reset();
    clock.resetSerial();
    // 0x12 is what composeStatus gives for the values set below: GAME high, EXROM low, bank 0, bit
    // 4 set.
    statusByte = statusCopy = 0x12;
    bankWriteValues[0] = bankWriteValues[1] = bankWriteValues[2] = 0;
    mode = 0;
    controlValue = 0;
    spare[0] = spare[1] = 0;
    exromLine = false;
    gameLine = true;
    bank = 0;
    statusBit4 = true;
    disabled = false;
}

void IDE64Mapper::powerOn() {
    resetRegisters();
    reapply();
}

void IDE64Mapper::pressReset() {
    // Registers and ROM mapping are back at their defaults before the machine is asked to reset.
    powerOn();
    if (cartridge != nullptr) cartridge->requestWarmReset();
}

void IDE64Mapper::pressButton(int index) {
    if (index == 0) pressReset();
}

int IDE64Mapper::readRomByte(size_t offset) const { return offset < rom.size() ? rom[offset] : -1; }

int IDE64Mapper::readIO(uint16_t address) {
    // The task file and the status at $DE32 answer even while the cartridge is disabled; the clock
    // and the ROM window do not.
    if (address >= 0xDE20 && address <= 0xDE31) return ata.readRegister(address);
    if (address == 0xDE32) {
        statusByte = statusCopy = composeStatus();
        return statusByte;
    }
    if (address == 0xDE5F) return disabled ? -1 : clock.readData();
    if (address >= 0xDE60 && address <= 0xDEFF) {
        if (disabled) return -1;
        // The window shows the bank's bytes from 0x1E60 to 0x1EFF: in bank 1, $DEFF reads ROM
        // offset 0x4000 + 0x1EFF = 0x5EFF.
        return readRomByte(static_cast<size_t>(bank & 3) * kBankSize + 0x1E00 + (address & 0xFF));
    }
    if (!ultimax()) return -1;
    // The mask folds $C000-$CFFF onto $4000-$4FFF, so $C123 and $4123 reach the same RAM address.
    // writeIO folds them the same way.
    if ((address >= 0x1000 && address <= 0x7FFF) || (address >= 0xC000 && address <= 0xCFFF)) {
        return cartridge != nullptr ? cartridge->readRam(address & 0x7FFF) : -1;
    }
    if (address >= 0xA000 && address <= 0xBFFF) {
        // $A000 becomes offset 0x2000, the bank's upper half, which Ultimax also shows at $E000.
        return readRomByte(static_cast<size_t>(bank & 3) * kBankSize + (address - 0x8000u));
    }
    return -1;
}

void IDE64Mapper::bankChange(uint8_t newBank) {
    bank = newBank & 3;
    statusByte = statusCopy = composeStatus();
    reapply();
}

// newMode indexes the four-entry line tables, so it must be 0 to 3. The lines are set before the
// status is composed from them.
void IDE64Mapper::modeChange(uint8_t newMode) {
    mode = newMode;
    exromLine = kModeExrom[newMode];
    gameLine = kModeGame[newMode];
    statusByte = statusCopy = composeStatus();
    reapply();
}

void IDE64Mapper::writeIO(uint16_t address, uint8_t value) {
    if (address >= 0xDE20 && address <= 0xDE31) {
        ata.writeRegister(address, value);
        return;
    }
    if (address >= 0xDE32 && address <= 0xDE35) {
        // The address picks the bank, not the value: a write to $DE34 selects bank 2 and merely
        // stores its value in bankWriteValues[1].
        const int index = address - 0xDE32;
        if (index > 0) bankWriteValues[index - 1] = value;
        bankChange(static_cast<uint8_t>(index));
        return;
    }
    if (address == 0xDE5F) {
        if (!disabled) clock.writeData(value);
        return;
    }
    if (address >= 0xDEFB && address <= 0xDEFF) {
        // Once disabled, the cartridge ignores these registers too, so a write cannot switch it
        // back on; resetRegisters does.
        if (disabled) return;
        switch (address) {
            case 0xDEFB:
                clock.setChipEnable((value & 0x02) != 0);
                controlValue = value;
                // Set before modeChange, so that applyBanking already takes its disabled branch
                // and drives both lines high.
                disabled = (value & 0x01) != 0;
                if (disabled) modeChange(kModeOff);
                return;
            case 0xDEFC: modeChange(1); return;
            case 0xDEFD: modeChange(0); return;
            case 0xDEFE: modeChange(kModeUltimax); return;
            default: modeChange(kModeOff); return;
        }
    }
    if (!ultimax() || cartridge == nullptr) return;
    if ((address >= 0x1000 && address <= 0x7FFF) || (address >= 0xC000 && address <= 0xCFFF)) {
        cartridge->writeRam(address & 0x7FFF, value);
    }
}

bool IDE64Mapper::savePersistentData(const std::string& path) { return clock.savePersistent(path); }

bool IDE64Mapper::loadPersistentData(const std::string& path) { return clock.loadPersistent(path); }

// ---- State ----

void IDE64Mapper::saveState(StateWriter& writer) const {
    // The field order must match loadState. Bank, lines and bit 4 are not written separately,
    // because statusByte carries them.
    saveChunk(writer, 1, [&] {
        ata.saveState(writer);
        clock.saveState(writer);
        writer.writeU8(statusByte);
        writer.writeU8(statusCopy);
        writer.writeBytes(bankWriteValues, 3);
        writer.writeU8(mode);
        writer.writeU8(controlValue);
        writer.writeBytes(spare, 2);
        writer.writeU8(disabled ? 1 : 0);
        writer.writeByteVector(rom);
        writer.writeByteVector(spareRam);
    });
}

bool IDE64Mapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1}, [&](uint32_t) {
        IDE64ATAController newAta;
        // Assigning newAta to ata copies its device pointers as well, so both units are attached
        // to it first.
        newAta.attachDevice(0, &device0);
        newAta.attachDevice(1, &device1);
        IDE64RealTimeClock newClock;
        uint8_t newStatus = 0, newCopy = 0, newMode = 0, newControl = 0, newDisabled = 0;
        uint8_t newBankValues[3] = {0, 0, 0};
        uint8_t newSpare[2] = {0, 0};
        std::vector<uint8_t> newRom;
        std::vector<uint8_t> newSpareRam;
        // Everything is read into locals and the chain stops at the first failed read, leaving the
        // running cartridge untouched.
        const bool read = newAta.loadState(reader) && newClock.loadState(reader) && reader.readU8(newStatus) &&
                          reader.readU8(newCopy) && reader.readBytes(newBankValues, 3) && reader.readU8(newMode) &&
                          reader.readU8(newControl) && reader.readBytes(newSpare, 2) && reader.readU8(newDisabled) &&
                          reader.readByteVector(newRom) && reader.readByteVector(newSpareRam);
        if (!read) return false;
        if (newMode > 3) return reader.refuse("IDE64 mode", newMode);
        if (newDisabled > 1) return reader.refuse("IDE64 switch-off flag", newDisabled);
        // The banking copies whole 16 KB banks out of the ROM: only a full one (or none, rebuilt
        // from the image) is safe to take.
        if (!newRom.empty() && newRom.size() != kRomSize) return reader.refuse("IDE64 ROM size", int64_t(newRom.size()));
        // Nothing is ever kept there: a state holds it empty.
        if (!newSpareRam.empty()) return reader.refuse("IDE64 spare RAM", "is not empty");

        // Staged commit: keep the old registers so that a failed reapply puts them back.
        IDE64ATAController oldAta = ata;
        IDE64RealTimeClock oldClock = clock;
        const auto oldFields = std::make_tuple(statusByte, statusCopy, mode, controlValue, disabled, exromLine,
                                               gameLine, bank, statusBit4);
        std::vector<uint8_t> oldRom = rom;

        ata = newAta;
        clock = newClock;
        statusByte = newStatus;
        statusCopy = newCopy;
        std::copy(newBankValues, newBankValues + 3, bankWriteValues);
        mode = newMode;
        controlValue = newControl;
        std::copy(newSpare, newSpare + 2, spare);
        disabled = newDisabled != 0;
        // A status of 0x19 yields EXROM high, GAME low, bank 2 and bit 4 set.
        exromLine = (newStatus & 0x01) != 0;
        gameLine = (newStatus & 0x02) != 0;
        bank = (newStatus >> 2) & 3;
        statusBit4 = (newStatus & 0x10) != 0;
        rom = std::move(newRom);
        spareRam = std::move(newSpareRam);
        // An empty ROM is rebuilt from the chip packets here.
        if (reapply()) return true;
        // reapply can fail only before applyBanking touches regions or lines, so the old mapping
        // still stands and needs no second pass; the address claim is derived again from the
        // restored fields.
        ata = oldAta;
        clock = oldClock;
        std::tie(statusByte, statusCopy, mode, controlValue, disabled, exromLine, gameLine, bank, statusBit4) =
            oldFields;
        rom = std::move(oldRom);
        refreshClaim();
        return false;
    });
}
