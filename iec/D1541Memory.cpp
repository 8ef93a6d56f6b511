/*
 * Routes the drive processor's accesses by address: RAM and ROM come straight from page pointers
 * set up once, and other reads go to a VIA or find the byte left on the bus. Before a VIA register
 * is touched, the drive's pacer runs the chips up to the processor's bus cycle, so the access sees
 * that cycle's state. ROM images must have the exact size. The saved state holds RAM and the bus
 * byte but not the VIAs, which save themselves.
 */
#include "iec/D1541Memory.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "diagnostics/Logger.h"
#include "diagnostics/RegularFile.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/D1541.h"

// The fast pages (per page of 256 bytes: where its bytes are read from, and for RAM written to) hold
// RAM and ROM; the VIA pages and the open ones stay null and take the call.
D1541Memory::D1541Memory() {
    // The bases $0000, $2000, $4000 and $6000 give first pages $00, $20, $40 and $60; eight pages
    // of 256 bytes at each reach the same 2 KB array.
    for (size_t base = 0; base < 0x8000; base += 0x2000) mapFastPages(base >> 8, 0x08, ram.data(), ram.size(), true);
    mapFastPages(0xC0, 0x20, romLo.data(), romLo.size(), false);
    mapFastPages(0xE0, 0x20, romHi.data(), romHi.size(), false);
    // The fast pages bypass read() and write(), so the base class is given the address of the bus
    // byte.
    latchDataIn(&lastBusValue);
    via1.reset();
    via2.reset();
}

void D1541Memory::attach(D1541* owner) {
    drive = owner;
    via1.attach(owner, 1);
    via2.attach(owner, 2);
}

// Bit 10 picks the chip and the low four bits the register: $1C05 and its repeat $3C05 both reach
// register 5 of via2. The pacer must run before the read, since a read can clear flags the chips
// set.
uint8_t D1541Memory::readChips(uint16_t address) {
    if (!isVia(address)) return lastBusValue;
    if (drive != nullptr) drive->chips.reached(drive->processor().busCycle);
    if (address & 0x0400) return lastBusValue = via2.readRegister(uint8_t(address & 0x0F));
    return lastBusValue = via1.readRegister(uint8_t(address & 0x0F));
}

// The bus byte is stored first, so it changes even where nothing answers. A repeat such as $6123
// lands in ram[$123]; a write to ROM falls through to the log line.
void D1541Memory::write(uint16_t address, uint8_t value) {
    lastBusValue = value;
    if (isRam(address)) {
        ram[address & 0x07FF] = value;
    } else if (isVia(address)) {
        if (drive != nullptr) drive->chips.reached(drive->processor().busCycle);
        if (address & 0x0400)
            via2.writeRegister(uint8_t(address & 0x0F), value);
        else
            via1.writeRegister(uint8_t(address & 0x0F), value);
    } else if (log != nullptr) {
        log->log(LogLevel::INFO, "Attempt to write to invalid 1541 address: " + std::to_string(address));
    }
}

void D1541Memory::tick(int cycles) {
    via1.tick(uint32_t(cycles));
    via2.tick(uint32_t(cycles));
    if (drive != nullptr) drive->chips.refreshIrq();
}

void D1541Memory::reset() {
    ram.fill(0);
    lastBusValue = 0xFF;
    via1.reset();
    via2.reset();
}

bool D1541Memory::loadRoms(const std::string& loPath, const std::string& hiPath) {
    // Clearing first means a failed load leaves no bytes of an earlier ROM behind.
    ram.fill(0);
    romLo.fill(0);
    romHi.fill(0);
    if (hiPath.empty()) return loadWholeRom(loPath);
    return loadRomFile(loPath, romLo, "1541 ROM Lo") && loadRomFile(hiPath, romHi, "1541 ROM Hi");
}

bool D1541Memory::loadWholeRom(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readRom(path, 2 * kRomHalf, "1541", bytes)) return false;
    std::copy_n(bytes.begin(), kRomHalf, romLo.begin());
    std::copy_n(bytes.begin() + kRomHalf, kRomHalf, romHi.begin());
    return true;
}

bool D1541Memory::loadRomFile(const std::string& path, std::array<uint8_t, kRomHalf>& buffer, const std::string& label) {
    std::vector<uint8_t> bytes;
    if (!readRom(path, kRomHalf, label, bytes)) return false;
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    return true;
}

bool D1541Memory::readRom(const std::string& path, size_t size, const std::string& label, std::vector<uint8_t>& bytes) {
    if (const std::string refusal = RegularFile::refusal(label + " ROM file", path); !refusal.empty()) {
        if (log != nullptr) log->log(LogLevel::INFO, "Error: " + refusal);
        return false;
    }
    // Opening at the end makes tellg() the file length; a failed tellg() gives -1, which the size
    // test refuses too.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in.is_open()) {
        if (log != nullptr) log->log(LogLevel::INFO, "Unable to open " + label + " ROM file: " + path);
        return false;
    }
    const std::streamoff length = in.tellg();
    if (length != std::streamoff(size)) {
        if (log != nullptr)
            log->log(LogLevel::INFO, "Error: " + label + " ROM file is not correct size! Expected " + std::to_string(size) +
                      " bytes, got " + std::to_string(length) + " bytes.");
        return false;
    }
    in.seekg(0);
    bytes.resize(size);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) {
        if (log != nullptr) log->log(LogLevel::INFO, "Error: Failed to read " + label + " ROM file: " + path);
        return false;
    }
    return true;
}

void D1541Memory::saveState(StateWriter& writer) const {
    writer.writeU32(2);
    writer.writeU32(uint32_t(kRamSize));
    writer.writeByteVector(std::vector<uint8_t>(ram.begin(), ram.end()));
    writer.writeU8(lastBusValue);
}

bool D1541Memory::loadState(StateReader& reader) {
    uint32_t version = 0, size = 0;
    if (!reader.readU32(version) || (version != 1 && version != 2) || !reader.readU32(size) || size != kRamSize)
        return false;
    // Both fields go into locals first, so a refused payload leaves RAM and the bus byte
    // untouched.
    std::vector<uint8_t> bytes;
    // Version 1 kept no bus byte.
    uint8_t bus = 0xFF;
    if (!reader.readByteVector(bytes) || bytes.size() != kRamSize || (version == 2 && !reader.readU8(bus))) return false;
    std::copy(bytes.begin(), bytes.end(), ram.begin());
    lastBusValue = bus;
    return true;
}
