#include "cartridge/FreezeFrameMapper.h"

#include "cartridge/Cartridge.h"
#include "cartridge/ExpansionPortBus.h"

void FreezeFrameMapper::saveState(StateWriter& writer) const { saveBankChunk(writer, mode); }

// The stored mode takes effect at the re-apply that follows every load.
bool FreezeFrameMapper::loadState(const ChunkHeader& header, StateReader& reader) {
    uint8_t loaded = 0;
    if (!loadBankChunk(header, reader, loaded, 0xFF)) return false;
    if (loaded != kOff && loaded != kEightK && loaded != kUltimax) return reader.refuse("freezer mode", loaded);
    mode = loaded;
    return true;
}

bool FreezeFrameMapper::reapply() { return setMode(mode); }

bool FreezeFrameMapper::setMode(uint8_t newMode) {
    if (!attached()) return false;
    mode = newMode;
    switch (mode) {
    case kOff:
        buffers.clearAllRegions();
        cartridge->setExromLine(true);
        cartridge->setGameLine(true);
        return true;
    case kEightK:
        cartridge->setExromLine(false);
        cartridge->setGameLine(true);
        return loadBank(0);
    case kUltimax:
        cartridge->setExromLine(true);
        cartridge->setGameLine(false);
        return loadBank(0);
    default: return false;
    }
}

int FreezeFrameMapper::readIO(uint16_t address) {
    setMode(address < 0xDF00 ? kEightK : kOff);
    return -1;
}

// The windows the ROM does not fill show nothing of a cartridge inserted before: the insertion places
// the bank as every re-apply does, whether or not a reset follows.
bool FreezeFrameMapper::loadBank(uint8_t /*bank*/) {
    const ChipPacket* chip =
        buffers.firstChip([](const ChipPacket& c) { return c.loadAddress == 0x8000 && c.data.size() == kBufferSize; });
    if (chip == nullptr) return false;
    buffers.clearAllRegions();
    if (mode == kEightK || mode == kUltimax) buffers.copyIntoRegion(chip->data, 0, kBufferSize, kRoml, 0);
    if (mode == kUltimax) buffers.copyIntoRegion(chip->data, 0, kBufferSize, CartridgeMapper::kUltimax, 0);
    return true;
}

// One 8 KB ROM at $8000.
PacketLayout FreezeFrameMapper::packetLayout(CartridgeWiringMode /*wiring*/) const {
    using L = PacketLayout;
    return L::oneBank({L::exactly(0x8000, L::k8, L::kRoml | L::kUltimax)});
}

void FreezeFrameMapper::pressButton(int index) {
    if (index != 0 || !attached()) return;
    setMode(kUltimax);
    cartridge->requestNMI();
}
