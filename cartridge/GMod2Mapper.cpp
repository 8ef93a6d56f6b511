/*
 * Emulates a cartridge whose flash and serial EEPROM are both driven from the register at $DE00. A
 * register write is split into fields by decode(), then applyControl() passes them to the EXROM
 * line, the EEPROM pins and loadBank(), which copies 8 KB of the flash array into the ROML buffer.
 * The array is the master copy and placedBank says which bank ROML mirrors, so code that changes
 * the array must patch ROML or set placedBank to -1. Window writes with the flash armed feed a
 * command state machine that programs, erases or shows ID bytes.
 */
#include "cartridge/GMod2Mapper.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

namespace {

constexpr size_t kBank = CartridgeMapper::kBufferSize;
constexpr size_t kSector = 65536;
constexpr uint16_t kFlashBase = 0x8000;

void putLittle32(std::ostream& out, uint32_t value) {
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 24)};
    out.write(bytes, 4);
}

// Unsigned bytes keep the shifts free of sign extension: 00 00 08 00 gives 0x00080000, which is
// 524288. After a short read value is left as it was.
bool getLittle32(std::istream& in, uint32_t& value) {
    unsigned char bytes[4] = {};
    if (!in.read(reinterpret_cast<char*>(bytes), 4)) return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

bool inFlashWindow(uint16_t address) { return address >= kFlashBase && address < kFlashBase + kBank; }

}  // namespace

GMod2Mapper::GMod2Mapper() : flash(kFlashSize, 0xFF) { chunkTag = "GMD2"; }

// ---- Control register ----

void GMod2Mapper::decode(uint8_t value) {
    control = value;
    // Bits 4 and 5 count twice, as bank bits and as the EEPROM's data and clock, so talking to the
    // EEPROM also moves the bank. 0x75 gives bank 0x35 (53) with data, clock and select high,
    // EXROM released and flash writes off.
    controlBank = value & 0x3F;
    eepromDataIn = (value & 0x10) != 0;
    eepromClock = (value & 0x20) != 0;
    eepromSelect = (value & 0x40) != 0;
    exromBit = eepromSelect;
    flashWriteEnable = (value & 0x80) != 0;
    claimsAddresses = flashArmed();
}

// Pushes the decoded fields out without decoding again, which lets reapply() use it after a state
// load.
void GMod2Mapper::applyControl() {
    bank = controlBank;
    if (cartridge != nullptr) cartridge->setExromLine(exromBit);
    eeprom.setDataIn(eepromDataIn);
    eeprom.setChipSelect(eepromSelect);
    // The clock goes last, so a clock change meets the data and select levels of the same register
    // write.
    eeprom.setClock(eepromClock);
    loadBank(bank);
}

void GMod2Mapper::resetLine() {
    if (!attached()) return;
    decode(0);
    applyControl();
}

bool GMod2Mapper::reapply() {
    if (!attached()) return false;
    // Forgetting the placed bank makes loadBank() clear the regions and copy again, even when the
    // bank number has not changed.
    placedBank = -1;
    applyControl();
    return true;
}

int GMod2Mapper::readIO(uint16_t address) {
    // Bit 7 reads back the EEPROM's output, not the write enable last written there; the other
    // seven bits are the register's own.
    if (address == 0xDE00) return (control & 0x7F) | (eeprom.dataOut() ? 0x80 : 0x00);
    if (!inFlashWindow(address)) return -1;
    const size_t offset = address - kFlashBase;
    // In ID mode the first two addresses of the window answer with ID bytes in whichever bank is
    // selected, and the rest of the window gives -1.
    if (flashIdMode != 0) return offset == 0 ? 0x01 : offset == 1 ? 0xA4 : -1;
    // Bank 3 at $8010 is 3 * 8192 + 16, byte 24592 of the array.
    const size_t position = size_t{bank} * kBank + offset;
    return position < flash.size() ? flash[position] : -1;
}

void GMod2Mapper::writeIO(uint16_t address, uint8_t value) {
    if (address == 0xDE00) {
        decode(value);
        applyControl();
    } else if (inFlashWindow(address) && flashArmed()) {
        flashCommand(address, value);
    }
}

bool GMod2Mapper::handlesRomWrite(uint16_t address) { return inFlashWindow(address) && flashArmed(); }

bool GMod2Mapper::handlesAddress(uint16_t address) { return inFlashWindow(address) && flashArmed(); }

// ---- Flash ----

bool GMod2Mapper::loadBank(uint8_t wanted) {
    if (!attached()) return false;
    // The first placement fills the array from the image. Once flashLoaded is set this is skipped,
    // so programmed or restored contents are not overwritten.
    if (!flashLoaded) loadFlashFromChips();
    bank = wanted & 0x3F;
    if (placedBank == bank) return true;
    // ROMH and the Ultimax buffer never change after the first placement; ROML is overwritten whole.
    if (placedBank < 0) buffers.clearAllRegions();
    // ROML counts as unknown until the copy is done, so a failure below cannot leave a stale bank
    // marked as placed.
    placedBank = -1;
    if (flash.size() < (size_t{bank} + 1) * kBank) return false;
    buffers.copyIntoRegion(flash, size_t{bank} * kBank, kBank, kRoml, 0);
    placedBank = bank;
    return true;
}

// 64 banks of 8 KB at $8000, the flash's.
PacketLayout GMod2Mapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    return PacketLayout::romlBanks(64);
}

// Rebuilds the whole array, discarding anything programmed. Banks without a usable chip stay 0xFF,
// the erased value. A chip under 8 KB is skipped, a larger one gives only its first 8 KB, and the
// later of two chips with the same bank wins.
void GMod2Mapper::loadFlashFromChips() {
    flash.assign(kFlashSize, 0xFF);
    if (cartridge != nullptr) {
        for (const ChipPacket& chip : cartridge->chips) {
            if (chip.bank > 63 || chip.data.size() < kBank) continue;
            std::copy_n(chip.data.begin(), kBank, flash.begin() + static_cast<std::ptrdiff_t>(chip.bank * kBank));
        }
    }
    flashModified = false;
    flashLoaded = true;
    placedBank = -1;
}

void GMod2Mapper::resetCommand() {
    flashIdMode = 0;
    flashCommandState = 0;
}

// Steps through the unlock sequences, with offsets counted from $8000. AA at 555, 55 at 2AA and A0
// at 555 lead to state 3, which programs a byte. With 80 in place of A0, a second AA and 55 lead
// to state 6, which erases.
void GMod2Mapper::flashCommand(uint16_t address, uint8_t value) {
    const uint16_t offset = static_cast<uint16_t>(address - kFlashBase);
    if (value == 0xF0 || flashCommandState > 6) {
        resetCommand();
        return;
    }
    const bool at555 = offset == 0x555, at2AA = offset == 0x2AA;
    switch (flashCommandState) {
    case 0:
        if (at555 && value == 0xAA) { flashCommandState = 1; return; }
        break;
    case 1:
    case 5:
        // Both unlock pairs end here: state 1 moves to 2, where a command is chosen, and state 5
        // to 6, where an erase is chosen.
        if (at2AA && value == 0x55) { ++flashCommandState; return; }
        break;
    case 2:
        if (at555 && value == 0xA0) { flashCommandState = 3; return; }
        if (at555 && value == 0x80) { flashCommandState = 4; return; }
        if (at555 && value == 0x90) {
            // Returns directly because resetCommand() below would switch ID mode off again.
            flashIdMode = 1;
            flashCommandState = 0;
            return;
        }
        break;
    case 3: programByte(address, value); break;
    case 4:
        if (at555 && value == 0xAA) { flashCommandState = 5; return; }
        break;
    case 6:
        if (at555 && value == 0x10) eraseChip();
        else if (value == 0x30) eraseSector(address);
        break;
    default: break;
    }
    // Reached by finished operations and by writes that do not fit the sequence; accepted steps
    // have already returned.
    resetCommand();
}

// Must come before any change to the array: with flashLoaded still false, the next loadBank()
// would refill it from the chips and lose the change.
bool GMod2Mapper::flashReady() {
    if (flashLoaded) return true;
    if (cartridge == nullptr) return false;
    loadFlashFromChips();
    return true;
}

void GMod2Mapper::programByte(uint16_t address, uint8_t value) {
    if (!flashReady() || !inFlashWindow(address)) return;
    const size_t position = size_t{bank} * kBank + (address - kFlashBase);
    if (position >= flash.size()) return;
    // Programming can only clear bits: 0x3C written over 0xF5 leaves 0x34. Only an erase sets them
    // again.
    flash[position] &= value;
    flashModified = true;
    // Patches the one byte in ROML, which spares a copy of the whole bank.
    if (memory != nullptr && placedBank == bank) {
        memory->writeCartridgeRom(static_cast<uint16_t>(address - kFlashBase), flash[position], kRoml);
    }
}

void GMod2Mapper::eraseSector(uint16_t address) {
    if (!flashReady() || !inFlashWindow(address)) return;
    const size_t position = size_t{bank} * kBank + (address - kFlashBase);
    if (position >= flash.size()) return;
    // Rounds down to a 64 KB boundary, eight banks. Bank 13 starts at 106496, so its sector starts
    // at 65536 and banks 8 to 15 are erased.
    const size_t start = position / kSector * kSector;
    std::fill(flash.begin() + static_cast<std::ptrdiff_t>(start),
              flash.begin() + static_cast<std::ptrdiff_t>(std::min(start + kSector, flash.size())), 0xFF);
    flashModified = true;
    // Without this loadBank() would see the same bank number and leave the old bytes in ROML.
    placedBank = -1;
    loadBank(bank);
}

void GMod2Mapper::eraseChip() {
    if (!flashReady()) return;
    std::fill(flash.begin(), flash.end(), 0xFF);
    flashModified = true;
    placedBank = -1;
    loadBank(bank);
}

// ---- Save state ----

void GMod2Mapper::saveState(StateWriter& writer) const {
    // The order of fields must match loadState(). placedBank is not stored, since a load always
    // forces a new placement.
    saveChunk(writer, 1, [&] {
        eeprom.saveState(writer);
        writer.writeU8(control);
        writer.writeU8(bank);
        writer.writeBool(flashModified);
        writer.writeBool(flashLoaded);
        writer.writeU8(flashIdMode);
        writer.writeU8(flashCommandState);
        writer.writeByteVector(flash);
    });
}

// Everything is read into locals and taken only when the whole chunk is sound: an EEPROM address
// past its cells or a flash of another size than the chip's is refused.
bool GMod2Mapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1}, [&](uint32_t) {
        SerialEEPROM93C86 stagedEeprom;
        uint8_t stagedControl = 0, stagedBank = 0, idMode = 0, commandState = 0;
        bool modified = false, loaded = false;
        std::vector<uint8_t> stagedFlash;
        if (!stagedEeprom.loadState(reader) || !reader.readU8(stagedControl) || !reader.readU8(stagedBank) ||
            !reader.readBool(modified) || !reader.readBool(loaded) || !reader.readU8(idMode) ||
            !reader.readU8(commandState) || !reader.readByteVector(stagedFlash)) {
            return false;
        }
        if (stagedBank > 0x3F) return reader.refuse("bank register", stagedBank);
        if (idMode > 1) return reader.refuse("flash ID mode", idMode);
        if (commandState > 6) return reader.refuse("flash command state", commandState);
        if (stagedFlash.size() != kFlashSize) return reader.refuse("flash size", int64_t(stagedFlash.size()));
        eeprom = stagedEeprom;
        // Only the fields are set here; the lines, EEPROM pins and ROML follow when reapply() runs
        // applyControl(). Every byte value decodes, so the register needs no range check.
        decode(stagedControl);
        bank = stagedBank;
        flashModified = modified;
        flashLoaded = loaded;
        flashIdMode = idMode;
        flashCommandState = commandState;
        flash = std::move(stagedFlash);
        placedBank = -1;
        return true;
    });
}

// ---- Persistence file ("GM2P") ----

bool GMod2Mapper::savePersistentData(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write("GM2P", 4);
    putLittle32(out, kFileVersion);
    putLittle32(out, SerialEEPROM93C86::kCells);
    if (!eeprom.writeContents(out)) return false;
    putLittle32(out, static_cast<uint32_t>(flash.size()));
    out.write(reinterpret_cast<const char*>(flash.data()), static_cast<std::streamsize>(flash.size()));
    if (!out) return false;
    // Closing flushes what is still buffered, so a write error may show only after it.
    out.close();
    return !out.fail();
}

bool GMod2Mapper::loadPersistentData(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char magic[4] = {};
    uint32_t version = 0, eepromSize = 0, flashSize = 0;
    if (!in.read(magic, 4) || std::memcmp(magic, "GM2P", 4) != 0) return false;
    if (!getLittle32(in, version) || version != kFileVersion) return false;
    if (!getLittle32(in, eepromSize) || eepromSize != SerialEEPROM93C86::kCells) return false;
    if (!eeprom.readContents(in)) return false;
    // Drops only the end-of-file mark; a fail or bad bit left by the EEPROM read still makes the
    // next read fail.
    in.clear(in.rdstate() & ~std::ios::eofbit);
    if (!getLittle32(in, flashSize) || flashSize != kFlashSize) return false;
    // The fill stands in for bytes a shorter file does not supply, as only a bad stream is refused
    // after the read.
    flash.assign(kFlashSize, 0xFF);
    in.read(reinterpret_cast<char*>(flash.data()), static_cast<std::streamsize>(kFlashSize));
    if (in.bad()) return false;
    // Keeps the next loadBank() from replacing the file's contents with the image's chips.
    flashLoaded = true;
    flashModified = false;
    placedBank = -1;
    if (attached()) loadBank(bank);
    return true;
}
