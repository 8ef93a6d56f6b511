/*
 * Shows an 8 KB ROM for a limited time after an access to I/O1. A read or write there goes through
 * arm, which sets active, refills countdown and lowers EXROM; tick then spends the countdown and
 * raises EXROM again at its end. The ROM bytes stay in the buffers throughout, so showing and
 * hiding it only moves the line. placeRom fills those buffers from the chip list and must find a
 * chip before loadBank drives the lines.
 */
#include "cartridge/EpyxFastloadMapper.h"

#include "cartridge/Cartridge.h"

EpyxFastloadMapper::EpyxFastloadMapper() {
    chunkTag = "EPYX";
    needsTick = true;
}

void EpyxFastloadMapper::saveState(StateWriter& writer) const {
    saveChunk(writer, 1, [&] {
        writer.writeBool(active);
        writer.writeU16(countdown);
        writer.writeBool(romLoaded);
    });
}

// A countdown longer than the hardware's would keep the ROM visible past any access pattern the
// cartridge can produce: such a chunk is refused.
bool EpyxFastloadMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    // The values land in locals first, so a chunk that is cut short or refused leaves the mapper's
    // fields as they were. The lines are not driven here; reapply does that from the restored
    // active flag.
    return loadChunk(header, reader, {1}, [&](uint32_t) {
        bool on = false, loaded = false;
        uint16_t left = 0;
        if (!reader.readBool(on) || !reader.readU16(left) || !reader.readBool(loaded)) return false;
        if (left > kVisibleCycles) return reader.refuse("ROM countdown", left);
        active = on;
        countdown = left;
        romLoaded = loaded;
        return true;
    });
}

// Places the ROM again too: a state loaded into a fresh machine has empty buffers.
bool EpyxFastloadMapper::reapply() {
    if (!attached()) return false;
    placeRom();
    showLines();
    return true;
}

void EpyxFastloadMapper::showLines() const {
    cartridge->setExromLine(!active);
    cartridge->setGameLine(true);
}

bool EpyxFastloadMapper::placeRom() {
    buffers.clearAllRegions();
    // A longer chip is accepted, but only its first 8 KB is used.
    const ChipPacket* chip =
        buffers.firstChip([](const ChipPacket& c) { return c.loadAddress == 0x8000 && c.data.size() >= kBufferSize; });
    romLoaded = chip != nullptr;
    if (!romLoaded) return false;
    buffers.copyIntoRegion(chip->data, 0, kBufferSize, kRoml, 0);
    buffers.copyIntoRegion(chip->data, 0, kBufferSize, kUltimax, 0);
    return true;
}

void EpyxFastloadMapper::arm(uint16_t address) {
    if (address < 0xDE00 || address > 0xDEFF || !attached()) return;
    active = true;
    // Each access starts the full span again instead of adding to what is left, so countdown never
    // exceeds 512.
    countdown = kVisibleCycles;
    showLines();
}

int EpyxFastloadMapper::readIO(uint16_t address) {
    arm(address);
    return -1;
}

void EpyxFastloadMapper::writeIO(uint16_t address, uint8_t /*value*/) { arm(address); }

bool EpyxFastloadMapper::loadBank(uint8_t /*bank*/) {
    if (!attached() || !placeRom()) return false;
    showLines();
    return true;
}

// One 8 KB ROM at $8000.
PacketLayout EpyxFastloadMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    using L = PacketLayout;
    return L::oneBank({L::exactly(0x8000, L::k8, L::kRoml | L::kUltimax)});
}

void EpyxFastloadMapper::tick(uint32_t cycles) {
    if (!active || countdown == 0) return;
    // With 512 left, tick(500) leaves 12; a following tick(12) is not below 12, so it falls
    // through and hides the ROM. The comparison also keeps the subtraction from wrapping.
    if (cycles < countdown) {
        countdown = static_cast<uint16_t>(countdown - cycles);
        return;
    }
    active = false;
    countdown = 0;
    showLines();
}
