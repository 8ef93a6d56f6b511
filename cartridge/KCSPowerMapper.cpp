/*
 * Switches modes as a side effect of I/O1 accesses: reads raise GAME, writes lower it, and address
 * bit 1 sets EXROM. The ROM stays in its buffers throughout, so only the lines change.
 */
#include "cartridge/KCSPowerMapper.h"

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

namespace {
constexpr uint16_t kRamEnd = 0xDF80;
}

// The ROM is placed first, so a failure leaves the lines alone; both low then give 16K.
bool KCSPowerMapper::reapply() {
    if (!loadBank(0)) return false;
    cartridge->setExromLine(false);
    cartridge->setGameLine(false);
    return true;
}

int KCSPowerMapper::readIO(uint16_t address) {
    if (!attached()) return -1;
    if (address < 0xDF00) {
        // Reading $DE00 selects 8K and $DE02 switches off. The byte comes from the last ROML page
        // but one: $DE05 reads offset 0x1E05.
        cartridge->setGameLine(true);
        cartridge->setExromLine((address & 0x02) != 0);
        return memory->readCartridgeRom(static_cast<uint16_t>(0x1E00 + (address & 0xFF)), kRoml);
    }
    if (address >= kRamEnd) {
        // In 8K mode EXROM is low and GAME high, so bits 7-6 read 01.
        return (memory->lastBusValue & 0x3F) | (cartridge->exromLine ? 0x80 : 0) | (cartridge->gameLine ? 0x40 : 0);
    }
    return cartridge->ramUsable() ? cartridge->readRam(address & 0x7F) : -1;
}

void KCSPowerMapper::writeIO(uint16_t address, uint8_t value) {
    if (cartridge == nullptr) return;
    if (address < 0xDF00) {
        // Writing $DE00 selects 16K, $DE02 Ultimax.
        cartridge->setExromLine((address & 0x02) != 0);
        cartridge->setGameLine(false);
    } else if (address < kRamEnd && cartridge->ramUsable()) {
        cartridge->writeRam(address & 0x7F, value);
    }
}

bool KCSPowerMapper::loadBank(uint8_t /*bank*/) {
    if (!attached()) return false;
    buffers.clearRegions({kRoml, kRomh});
    return buffers.placeEightKChips(MapperBuffers::kAnyBank, false);
}

// One bank: 8 KB at $8000 and $A000.
PacketLayout KCSPowerMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    using L = PacketLayout;
    return L::oneBank({L::exactly(0x8000, L::k8, L::kRoml), L::exactly(0xA000, L::k8, L::kRomh)});
}

std::string KCSPowerMapper::buttonName(int index) const { return freezerButtonName(index, 2); }

void KCSPowerMapper::pressButton(int index) {
    if (cartridge == nullptr) return;
    if (index == 0) freezeInEightK(false);
    if (index == 1) reapplyAndWarmReset();
}
