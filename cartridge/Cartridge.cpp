/*
 * Carries the expansion port's traffic between memory, the image's chips and the mapper. A new
 * image is read into contents held aside and reaches the port only through the exchange. Bank
 * placement and I/O go to the mapper when there is one; without it, banks are placed straight from
 * the chip packets and I/O reads answer -1. A changed line, or a start or stop of write counting,
 * makes memory refresh its cartridge view.
 */
#include "cartridge/Cartridge.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <stdexcept>

#include "cartridge/CartridgeImageReader.h"
#include "cartridge/CartridgeTrace.h"
#include "cartridge/ExpansionPortBus.h"
#include "cartridge/FlashPersistence.h"
#include "cartridge/ICartridgeHost.h"
#include "cartridge/UnmappedChipPlacer.h"
#include "cpu/CPU.h"
#include "diagnostics/TraceManager.h"

// The two line bytes start at 1, agreeing with exromLine and gameLine, which start released, and
// with CartridgeContents::empty().
Cartridge::Cartridge() { header[0x18] = header[0x19] = 1; }

Cartridge::~Cartridge() {
    // Only the running mapper's file: a replaced one wrote its file when it was replaced.
    try {
        savePersistentData();
    } catch (...) {
        // A destructor must not throw; the failed write was already reported.
    }
}

bool Cartridge::loadCartridge(const std::string& path) {
    CartridgeContents fresh;
    lastError_.clear();
    CartridgeImageReader reader([this](std::string_view line) { CartridgeTrace(*this).log(line); });
    // Both failures set lastError_ and leave before the exchange is touched, so the running
    // cartridge stays plugged in.
    switch (reader.read(path, fresh)) {
    case CartridgeImageReader::Outcome::Unreadable:
        lastError_ = "Error: Unable to load the ROM file!";
        throw std::runtime_error(lastError_);
    case CartridgeImageReader::Outcome::Refused:
        lastError_ = reader.error();
        return false;
    case CartridgeImageReader::Outcome::Taken:
        break;
    }
    return exchange_.replaceWith(fresh);
}

// ---- Lines, banks and buffers ----

void Cartridge::setExromLine(bool level) {
    // Cleared before the equality test: a mapper that sets the line to the level it already has
    // has still taken it over from the header.
    linesFromHeader = false;
    if (exromLine == level) return;
    exromLine = level;
    if (memory) memory->refreshCartridgeView();
    if (traceManager && traceManager->isCartEnabled(TraceDetail::CartLine)) CartridgeTrace(*this).line("EXROM", level);
}

void Cartridge::setGameLine(bool level) {
    linesFromHeader = false;
    if (gameLine == level) return;
    gameLine = level;
    if (memory) memory->refreshCartridgeView();
    if (traceManager && traceManager->isCartEnabled(TraceDetail::CartLine)) CartridgeTrace(*this).line("GAME", level);
}

bool Cartridge::switchBank(uint8_t bank) {
    bool found = false;
    for (const ChipPacket& chip : chips) found = found || chip.bank == bank;
    if (!found) {
        CartridgeTrace(*this).log("Attempted to set invalid bank: " + std::to_string(bank));
        return false;
    }
    // Set before the placement because loadBankIntoMemory takes the bank from this field.
    currentBank = bank;
    if (!loadBankIntoMemory()) {
        CartridgeTrace(*this).log("Error: Unable to reload cartridge data for bank " + std::to_string(bank));
        return false;
    }
    CartridgeTrace(*this).mapChange("Bank Switch");
    return true;
}

bool Cartridge::loadBankIntoMemory() {
    if (memory == nullptr) throw std::runtime_error("Unable to load cartridge as there is no pointer to memory!");
    if (mapper) return mapper->loadBank(currentBank);
    // Every chip of the bank is placed, so a bank split over several packets is filled whole. A
    // bank without chips leaves the buffers alone and still returns true.
    for (const ChipPacket& chip : chips) {
        if (chip.bank == currentBank) UnmappedChipPlacer::place(chip, wiringMode, *memory);
    }
    return true;
}

void Cartridge::clearRegion(int region) {
    if (memory == nullptr) throw std::runtime_error("Unable to clear cartridge memory, no memory object");
    // A bulk fill: mappers clear on bank switches that programs make at will.
    std::vector<uint8_t>* buffer = memory->cartridgeWindow(region);
    if (buffer == nullptr) {
        memory->writeCartridgeRom(0, 0xFF, region);  // logs the unknown window
        return;
    }
    // The smaller size bounds the fill: a short window is not overrun, and a longer one keeps its
    // bytes past kBufferSize.
    std::fill_n(buffer->begin(), std::min(buffer->size(), CartridgeMapper::kBufferSize), uint8_t{0xFF});
}

int Cartridge::countBanks() const {
    // A bank may own several chips, so numbers are counted once: packets for banks 0, 0, 1 and 3
    // give 3, not 4.
    std::set<uint16_t> banks;
    for (const ChipPacket& chip : chips) banks.insert(chip.bank);
    return static_cast<int>(banks.size());
}

// ---- RAM and I/O ----

int Cartridge::readRam(uint16_t offset) const {
    // The int result keeps -1 apart from a stored 0xFF.
    if (!hasRam || offset >= cartRam.size()) return -1;
    return readRamCell(offset);
}

// The offset must lie inside cartRam; nothing is tested here, so readRam and readRamWindow compare
// it with the size first.
uint8_t Cartridge::readRamCell(uint16_t offset) const {
    const uint8_t value = cartRam[offset];
    if (traceManager && traceManager->isCartEnabled(TraceDetail::CartMem))
        CartridgeTrace(*this).ramAccess("read", offset, value);
    return value;
}

void Cartridge::writeRam(uint16_t offset, uint8_t value) {
    if (!hasRam || offset >= cartRam.size()) return;
    if (traceManager && traceManager->isCartEnabled(TraceDetail::CartMem))
        CartridgeTrace(*this).ramAccess("write", offset, value);
    cartRam[offset] = value;
}

int Cartridge::readIO(uint16_t address) {
    if (!mapper) return -1;
    if (traceManager && traceManager->isCartEnabled(TraceDetail::CartMem)) CartridgeTrace(*this).ioRead(address);
    return mapper->readIO(address);
}

void Cartridge::writeIO(uint16_t address, uint8_t value) {
    if (!mapper) return;
    const bool traced = traceManager != nullptr;
    if (traced && traceManager->isCartEnabled(TraceDetail::CartCtrl)) CartridgeTrace(*this).ioWrite(address, value);
    // Sits between the two traces so that the first shows the access and the second the mapping it
    // left behind.
    mapper->writeIO(address, value);
    if (traced && traceManager->isCartEnabled(TraceDetail::CartBank))
        CartridgeTrace(*this).mapChangeByWrite(address, value);
}

// ---- Power, unload, host requests ----

// Power comes up with the reset line held low, so what sits on the line clears as well.
void Cartridge::powerOn() {
    if (mapper) {
        // A freeze still waiting is dropped first, so it cannot complete after the mapper has been
        // set up afresh.
        mapper->dropPendingFreeze();
        mapper->powerOn();
        mapper->resetLine();
    } else if (!chips.empty()) {
        loadBankIntoMemory();
    }
}

void Cartridge::resetLine() {
    if (!mapper) return;
    mapper->dropPendingFreeze();
    mapper->resetLine();
}

void Cartridge::savePersistentData() {
    if (!mapper || !mapper->hasPersistentData() || persistencePath.empty()) return;
    std::string error;
    // A failed write is only reported on standard error; callers get no result.
    if (!FlashPersistence::write(*mapper, persistencePath, error)) std::cerr << error << "\n";
}

void Cartridge::requestWarmReset() {
    if (host) host->warmReset();
}

void Cartridge::requestNMI() {
    if (host) host->pulseNMI();
}

// ---- Refusals ----

bool Cartridge::refuse(std::string message) {
    // Logged before the move, which leaves message without a dependable value.
    CartridgeTrace(*this).log(message);
    lastError_ = std::move(message);
    return false;
}

// ---- Hooks ----

void Cartridge::refreshHooks() {
    // This is a bare pointer into mapper, so the hooks must be refreshed whenever mapper is
    // replaced, or it would dangle.
    tickingMapper = (mapper && mapper->needsTick) ? mapper.get() : nullptr;
    syncWriteWatch();
}

void Cartridge::writeCycle() {
    if (!mapper) return;
    bool continuesRun = true;
    if (cpu != nullptr) {
        // An instruction-step engine makes all of a step's writes in one count of the clock.
        const uint32_t now = cpu->totalCycles;
        // After a write at cycle 1000, one at 1000 or 1001 continues the run and one at 1002 does
        // not. The unsigned difference holds across the wrap: from 0xFFFFFFFF to 0 is 1.
        continuesRun = !lastWriteKnown || now - lastWriteCycle <= 1;
        lastWriteCycle = now;
        lastWriteKnown = true;
    }
    mapper->countWriteCycle(continuesRun);
}

void Cartridge::syncWriteWatch() {
    const bool counting = mapper && mapper->freezePending();
    // Without a mapper, counting is false, so removing one ends the count. The view is refreshed
    // only when the flag really changes.
    if (!memory || memory->countsWriteCycles == counting) return;
    memory->countsWriteCycles = counting;
    // No write may take a fast page while the cycles are counted.
    memory->refreshCartridgeView();
}
