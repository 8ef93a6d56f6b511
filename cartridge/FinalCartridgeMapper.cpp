/*
 * Keeps a single on/off flag for a 16 KB ROM and lets the address of an I/O access alone decide
 * it. readIO and writeIO both pass through switchBy, which moves EXROM and GAME together: both low
 * for 16K, both high for off. The buffers are filled by loadBank and stay filled while the
 * cartridge is off, so switching needs no copying.
 */
#include "cartridge/FinalCartridgeMapper.h"

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

void FinalCartridgeMapper::saveState(StateWriter& writer) const { saveFieldChunk(writer, {enabled}); }

bool FinalCartridgeMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!loadFieldChunk(header, reader, {&enabled})) return false;
    return reapply();
}

bool FinalCartridgeMapper::reapply() {
    // Placing the ROM comes first: it fails when nothing is attached or no chip fits, and the
    // lines are then left alone.
    if (!loadBank(0)) return false;
    cartridge->setExromLine(!enabled);
    cartridge->setGameLine(!enabled);
    return true;
}

int FinalCartridgeMapper::readIO(uint16_t address) {
    if (memory == nullptr) return -1;
    // The low address byte picks the cell in the last page, so $DE05 and $DF05 both read offset
    // $1F05. The byte comes from the window buffer, so the cartridge answers while switched off as
    // well.
    const uint8_t value = memory->readCartridgeRom(static_cast<uint16_t>(0x1F00 + (address & 0xFF)), kRoml);
    switchBy(address);
    return value;
}

void FinalCartridgeMapper::writeIO(uint16_t address, uint8_t /*value*/) { switchBy(address); }

void FinalCartridgeMapper::switchBy(uint16_t address) {
    if (cartridge == nullptr) return;
    const bool io2 = address >= 0xDF00;
    // Nothing to do if the flag already matches. With the cartridge on, $DE00 gives io2 false, so
    // it goes off; a second access there returns here.
    if (io2 == enabled) return;
    enabled = io2;
    cartridge->setExromLine(!enabled);
    cartridge->setGameLine(!enabled);
}

bool FinalCartridgeMapper::loadBank(uint8_t /*bank*/) {
    if (!attached()) return false;
    buffers.clearAllRegions();
    bool placed = false;
    for (const ChipPacket& chip : buffers.chipList()) {
        // A 16 KB chip fills everything by itself, so it ends the search and overrides any 8 KB
        // chips placed before it.
        if (chip.loadAddress == 0x8000 && chip.data.size() == 2 * kBufferSize) {
            buffers.copySixteen(chip);
            // The lower half is also copied to the Ultimax region, which the 8 KB chip at $8000
            // does below.
            buffers.copyIntoRegion(chip.data, 0, kBufferSize, kUltimax, 0);
            return true;
        }
        if (chip.data.size() != kBufferSize) continue;
        if (chip.loadAddress == 0x8000) {
            buffers.copyIntoRegion(chip.data, 0, kBufferSize, kRoml, 0);
            buffers.copyIntoRegion(chip.data, 0, kBufferSize, kUltimax, 0);
            placed = true;
        } else if (chip.loadAddress == 0xA000) {
            buffers.copyIntoRegion(chip.data, 0, kBufferSize, kRomh, 0);
            placed = true;
        }
    }
    // One 8 KB half is enough for success; the other region stays as cleared.
    return placed;
}

// One bank: a 16 KB chip at $8000, or 8 KB at $8000 and $A000.
PacketLayout FinalCartridgeMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    using L = PacketLayout;
    return L::oneBank({L::exactly(0x8000, 2 * L::k8, L::kRoml | L::kRomh | L::kUltimax),
                     L::exactly(0x8000, L::k8, L::kRoml | L::kUltimax), L::exactly(0xA000, L::k8, L::kRomh)});
}

std::string FinalCartridgeMapper::buttonName(int index) const { return freezerButtonName(index, 2); }

void FinalCartridgeMapper::pressButton(int index) {
    if (!attached()) return;
    if (index == 0) freezeInEightK(true);
    if (index == 1) {
        resetLine();
        cartridge->requestWarmReset();
    }
}

void FinalCartridgeMapper::resetLine() {
    if (!attached()) return;
    // Set before reapply, which takes both line levels from it.
    enabled = true;
    reapply();
}
