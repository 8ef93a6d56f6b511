#include "cartridge/EasyFlashMapper.h"

#include <algorithm>
#include <fstream>

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"
#include "cpu/CPU.h"

namespace {

constexpr uint16_t kFlashChipType = 2;

void putBig(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

bool inLow(uint16_t address) { return address >= 0x8000 && address <= 0x9FFF; }
bool inHigh(uint16_t address) { return (address >= 0xA000 && address <= 0xBFFF) || address >= 0xE000; }

}  // namespace

EasyFlashMapper::EasyFlashMapper() { chunkTag = "EF00"; }

// ---- Registers ----

int EasyFlashMapper::readIO(uint16_t address) {
    // The registers are write-only: only the RAM and the flash drive the bus.
    if (address >= 0xDF00 && address <= 0xDFFF) return ioRam[address & 0xFF];
    if (inLow(address)) return readFlash(0, address);
    if (inHigh(address)) return readFlash(1, address);
    return -1;
}

void EasyFlashMapper::writeIO(uint16_t address, uint8_t value) {
    if (address >= 0xDF00 && address <= 0xDFFF) {
        ioRam[address & 0xFF] = value;
    } else if (address == 0xDE00) {
        loadBank(value);
    } else if (address == 0xDE02) {
        control(value);
    } else if (inLow(address)) {
        writeFlash(0, address, value);
    } else if (address >= 0xE000) {
        writeFlash(1, address, value);
    }
}

void EasyFlashMapper::control(uint8_t value) {
    controlValue = value;
    if (cartridge == nullptr) return;
    const bool gameFromRegister = (value & 0x04) != 0;
    cartridge->setGameLine(gameFromRegister ? (value & 0x01) == 0 : !bootJumper);
    cartridge->setExromLine((value & 0x02) == 0);
}

// The bus offers only the Ultimax writes, where the computer selects ROML or ROMH for a write.
bool EasyFlashMapper::handlesRomWrite(uint16_t address) { return inLow(address) || address >= 0xE000; }

bool EasyFlashMapper::handlesRomRead(uint16_t /*address*/) { return true; }

void EasyFlashMapper::powerOn() {
    for (Am29F040Flash& chip : flash) chip.powerOn();
    resetLine();
}

// The flash chips have no reset pin: only the registers go back to zero.
void EasyFlashMapper::resetLine() {
    controlValue = 0;
    loadBank(0);
}

std::string EasyFlashMapper::positionName(int index, int position) const {
    if (index != 0) return "";
    return position == 0 ? "Boot" : position == 1 ? "Disable" : "";
}

void EasyFlashMapper::setPosition(int index, int position) {
    if (index != 0 || position < 0 || position > 1) return;
    bootJumper = position == 0;
    control(controlValue);
}

// ---- Banks and flash ----

bool EasyFlashMapper::loadBank(uint8_t wanted) {
    if (!attached()) return false;
    if (!flashLoaded) loadFlashFromChips();
    bank = wanted & 0x3F;
    const size_t from = size_t{bank} * kBufferSize;
    buffers.copyIntoRegion(flash[0].array, from, kBufferSize, kRoml, 0);
    buffers.copyIntoRegion(flash[1].array, from, kBufferSize, kRomh, 0);
    buffers.copyIntoRegion(flash[1].array, from, kBufferSize, kUltimax, 0);
    control(controlValue);
    updateHooks();
    return true;
}

// 64 banks, each a low chip at $8000 and a high chip at $A000 or $E000 (one chip, shown at either).
PacketLayout EasyFlashMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    using L = PacketLayout;
    return L::of(kBanks, {L::upTo(0x8000, L::k8, L::kRoml), L::upTo(0xA000, L::k8, L::kRomh),
                          L::upTo(0xE000, L::k8, L::kRomh)});
}

// Each chip of a bank gives its first 8 KB: one at $8000 to the low chip, one at $A000 or $E000 to
// the high chip. Other load addresses are not on this cartridge.
void EasyFlashMapper::loadFlashFromChips() {
    for (Am29F040Flash& chip : flash) std::fill(chip.array.begin(), chip.array.end(), uint8_t{0xFF});
    for (const ChipPacket& chip : buffers.chipList()) {
        if (chip.bank >= kBanks) continue;
        const int which = chip.loadAddress == 0x8000 ? 0 : (chip.loadAddress == 0xA000 || chip.loadAddress == 0xE000) ? 1 : -1;
        if (which < 0) continue;
        const size_t count = std::min(chip.data.size(), kBufferSize);
        std::copy_n(chip.data.begin(), count,
                    flash[which].array.begin() + static_cast<std::ptrdiff_t>(size_t{chip.bank} * kBufferSize));
    }
    flashLoaded = true;
    flashModified = false;
}

uint32_t EasyFlashMapper::now() const {
    return cartridge != nullptr && cartridge->cpu != nullptr ? cartridge->cpu->totalCycles : 0;
}

int EasyFlashMapper::readFlash(int chip, uint16_t address) {
    if (!attached()) return -1;
    const uint8_t value = flash[chip].read(flashOffset(address), now());
    afterAccess(chip, address);
    return value;
}

void EasyFlashMapper::writeFlash(int chip, uint16_t address, uint8_t value) {
    if (!attached()) return;
    flash[chip].write(flashOffset(address), value, now());
    afterAccess(chip, address);
}

void EasyFlashMapper::afterAccess(int chip, uint16_t address) {
    flash[chip].showsArray(now());  // lets an erase whose window closed begin before the change is taken
    const Am29F040Flash::Change change = flash[chip].takeChange();
    if (change != Am29F040Flash::Change::None) flashModified = true;
    if (change == Am29F040Flash::Change::Byte) {
        const uint8_t byte = flash[chip].array[flashOffset(address)];
        const auto offset = static_cast<uint16_t>(address & 0x1FFF);
        if (chip == 0) {
            memory->writeCartridgeRom(offset, byte, kRoml);
        } else {
            memory->writeCartridgeRom(offset, byte, kRomh);
            memory->writeCartridgeRom(offset, byte, kUltimax);
        }
    } else if (change == Am29F040Flash::Change::Many) {
        loadBank(bank);
        return;
    }
    updateHooks();
}

// While a chip answers with status or its codes, the reads of its windows come here: the low chip
// at $8000, the high chip at $A000 and at $E000.
void EasyFlashMapper::updateHooks() {
    const uint32_t cycle = now();
    romReadPages = static_cast<uint16_t>((flash[0].showsArray(cycle) ? 0 : 0x0300) |
                                         (flash[1].showsArray(cycle) ? 0 : 0xCC00));
}

// ---- Image file ----

std::vector<uint8_t> EasyFlashMapper::imageBytes() const {
    std::vector<uint8_t> out(Cartridge::kHeaderSize, 0);
    if (cartridge != nullptr) std::copy(cartridge->header.begin(), cartridge->header.end(), out.begin());
    putBig(out, 0x10, Cartridge::kHeaderSize, 4);
    for (int b = 0; b < kBanks; ++b) {
        for (int chip = 0; chip < 2; ++chip) {
            const auto begin = flash[chip].array.begin() + static_cast<std::ptrdiff_t>(size_t(b) * kBufferSize);
            const auto end = begin + static_cast<std::ptrdiff_t>(kBufferSize);
            const bool empty = std::all_of(begin, end, [](uint8_t byte) { return byte == 0xFF; });
            if (empty && (b != 0 || chip != 0)) continue;
            const size_t at = out.size();
            out.resize(at + Cartridge::kPacketHeaderSize);
            std::copy_n("CHIP", 4, out.begin() + static_cast<std::ptrdiff_t>(at));
            putBig(out, at + 4, static_cast<uint32_t>(kBufferSize + Cartridge::kPacketHeaderSize), 4);
            putBig(out, at + 8, kFlashChipType, 2);
            putBig(out, at + 10, static_cast<uint32_t>(b), 2);
            putBig(out, at + 12, chip == 0 ? 0x8000 : 0xA000, 2);
            putBig(out, at + 14, static_cast<uint32_t>(kBufferSize), 2);
            out.insert(out.end(), begin, end);
        }
    }
    return out;
}

bool EasyFlashMapper::savePersistentData(const std::string& path) {
    if (!flashModified) return true;  // the image on disk already holds the flash
    const std::vector<uint8_t> bytes = imageBytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

// The image was read as the cartridge was loaded: its packets are the flash.
bool EasyFlashMapper::loadPersistentData(const std::string& /*path*/) { return true; }

// ---- Save state ----

void EasyFlashMapper::saveState(StateWriter& writer) const {
    saveChunk(writer, 4, [&] {
        writer.writeU8(bank);
        writer.writeU8(controlValue);
        writer.writeBool(bootJumper);
        for (uint8_t byte : ioRam) writer.writeU8(byte);
        // An unchanged flash is the image's packets, which the state carries already.
        writer.writeBool(flashModified);
        for (const Am29F040Flash& chip : flash) {
            chip.saveState(writer);
            if (flashModified) writer.writeByteVector(chip.array);
        }
    });
}

bool EasyFlashMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    return loadChunk(header, reader, {1, 2, 3, 4}, [&](uint32_t version) {
        uint8_t b = 0, c = kInitialControl;
        bool jumper = true, modified = false;
        std::array<uint8_t, 256> ram{};
        std::array<Am29F040Flash, 2> chips;
        if (!reader.readU8(b)) return false;
        if (b > 0x3F) return reader.refuse("bank register", b);
        if (version >= 2 && !reader.readU8(c)) return false;
        if (version >= 3) {
            if (!reader.readBool(jumper)) return false;
            for (uint8_t& byte : ram) {
                if (!reader.readU8(byte)) return false;
            }
        }
        if (version >= 4) {
            if (!reader.readBool(modified)) return false;
            for (Am29F040Flash& chip : chips) {
                if (!chip.loadState(reader)) return false;
                if (modified && !reader.readByteVector(chip.array)) return false;
                if (modified && chip.array.size() != Am29F040Flash::kSize) return reader.refuse("flash chip size", int64_t(chip.array.size()));
            }
        }
        bank = b;
        controlValue = c;
        bootJumper = jumper;
        ioRam = ram;
        flash = std::move(chips);
        flashModified = modified;
        flashLoaded = modified;
        return true;
    });
}

bool EasyFlashMapper::reapply() {
    const bool placed = loadBank(bank);
    if (placed) control(controlValue);
    return placed;
}
