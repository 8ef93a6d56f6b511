#include "cartridge/FreezeFrameMK2Mapper.h"

#include "cartridge/Cartridge.h"

bool FreezeFrameMK2Mapper::reapply() {
    bank &= 1;
    return loadBank(bank);
}

void FreezeFrameMK2Mapper::selectSecondBank() {
    bank = 1;
    loadBank(1);
}

int FreezeFrameMK2Mapper::readIO(uint16_t address) {
    if (address < 0xDF00) selectSecondBank();
    return -1;
}

void FreezeFrameMK2Mapper::writeIO(uint16_t address, uint8_t /*value*/) {
    if (address < 0xDF00) selectSecondBank();
}

// An image of two 8 KB banks, or one 16 KB chip whose halves are the two banks.
bool FreezeFrameMK2Mapper::loadBank(uint8_t requested) {
    if (!attached()) return false;
    buffers.clearAllRegions();
    const uint8_t half = requested & 1;
    if (const ChipPacket* chip = buffers.firstChip([&](const ChipPacket& c) { return c.bank == half && c.data.size() == kBufferSize; })) {
        buffers.copyIntoRegion(chip->data, 0, kBufferSize, kRoml, 0);
        return true;
    }
    if (const ChipPacket* chip = buffers.firstChip([](const ChipPacket& c) { return c.data.size() == 2 * kBufferSize; })) {
        buffers.copyIntoRegion(chip->data, half * kBufferSize, kBufferSize, kRoml, 0);
        return true;
    }
    return false;
}

// Two 8 KB banks at $8000, or one 16 KB chip at $8000 whose halves are the two banks.
PacketLayout FreezeFrameMK2Mapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    using L = PacketLayout;
    return L::of(2, {L::exactly(0x8000, L::k8, L::kRoml), L::exactly(0x8000, 2 * L::k8, L::kRoml).inEveryBank()});
}

void FreezeFrameMK2Mapper::powerOn() {
    bank = 0;
    loadBank(0);
}

void FreezeFrameMK2Mapper::pressButton(int index) {
    if (index == 0 && cartridge != nullptr) cartridge->requestNMI();
}
