#include "board/Memory.h"

#include <stdexcept>

#include "board/BusObserver.h"
#include "board/MemoryTraceLines.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "cartridge/REU.h"
#include "diagnostics/TraceManager.h"
#include "video/Vic.h"

// The processor's and the DMA's way into the address space. A mapper that claims addresses of its
// own (IDE64) is asked before the PLA decodes.

namespace {

uint8_t lowByte(int value) {
    return static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

// The PLA selects ROML and ROMH for a write only in Ultimax, where they sit at $8000 and $E000.
bool romWriteSelected(const PLA* pla, PlaRegion region) {
    const bool ultimax = pla != nullptr && pla->exrom && !pla->game;
    return ultimax && (region == PlaRegion::CartridgeLo || region == PlaRegion::CartridgeHiE000);
}

// ---- processor bus ------------------------------------------------------------------------------

uint8_t Memory::read(uint16_t address) {
    uint8_t value;
    if (address <= 0x0001) {
        value = readPort(address);
        lastBusValue = value;
    } else if (windows().claims(address)) {
        value = lowByte(cartridge->readIO(address));
        lastBusValue = value;
    } else {
        if (!pla) {
            throw std::runtime_error("Error: Missing PLA object!");
        }
        const PlaResolution where = pla->resolve(address);
        const std::vector<uint8_t>* plain = directBuffer(where.region, address);
        if (plain != nullptr && where.offset < plain->size()) {
            value = (*plain)[where.offset];
            lastBusValue = value;
        } else {
            value = readRegion(address, where, Path::Processor);
            if (where.region != PlaRegion::Unmapped) {
                lastBusValue = value;
            }
        }
        settleFastPages();
    }
    if (cpuTraced()) [[unlikely]] {
        MemoryTraceLines(*this).cpuAccess(false, address, value);
    }
    if (monitor && monitor->checkReadWatch(address, value)) {
        monitor->requestBreak();
    }
    return value;
}

void Memory::writeAccess(uint16_t address, uint8_t value) {
    if (!pla) {
        throw std::runtime_error("Error: Missing PLA object!");
    }
    const bool seen = seenByVideo(address);
    if (address <= 0x0001) {
        lastBusValue = value;
        if (cpuTraced()) [[unlikely]] {
            MemoryTraceLines(*this).cpuAccess(true, address, value);
        }
        // The port is inside the processor: its write does not need the bus.
        if (seen) [[unlikely]] vic->beforeRamWrite();
        // The RAM cell under the port keeps the byte the VIC left on the bus, not the value written.
        ram[address] = vic ? vic->busValue : lastBusValue;
        if (seen) [[unlikely]] vic->afterRamWrite(address);
        writePort(address, value);
        return;
    }
    if (processorOffBus) return;
    lastBusValue = value;
    if (cpuTraced()) [[unlikely]] {
        MemoryTraceLines(*this).cpuAccess(true, address, value);
    }
    if (seen) [[unlikely]] vic->beforeRamWrite();
    if (windows().claims(address)) {
        cartridge->writeIO(address, value);
    } else {
        const PlaResolution where = pla->resolve(address);
        if (where.region == PlaRegion::Ram && where.offset < ram.size()) {
            ram[where.offset] = value;
        } else if (!writeRegion(address, where, value, Path::Processor)) {
            settleFastPages();
            return;
        }
    }
    if (seen) [[unlikely]] vic->afterRamWrite(address);
    if (cartridgeDecodesWrites) [[unlikely]] windows().seeWrite(address, value);
    if (address == 0xFF00 && reu != nullptr && reu->waitingForFf00()) {
        reu->ff00Written();
    }
    // After the write: an I/O or $FF00 write may have started the REU's transfer, which takes the bus.
    settleFastPages();
    if (monitor && monitor->checkWriteWatch(address, value)) {
        monitor->requestBreak();
    }
}

// ---- DMA ----------------------------------------------------------------------------------------

// The processor's port lives inside the processor: a DMA controller addressing $0000/$0001 reaches
// the RAM cells there.
uint8_t Memory::dmaRead(uint16_t address) {
    if (address <= 0x0001) return ram[address];
    if (windows().claims(address)) {
        return lowByte(cartridge->readIO(address));
    }
    if (!pla) {
        return lastBusValue;
    }
    return readRegion(address, pla->resolve(address), Path::Dma);
}

void Memory::dmaStore(uint16_t address, uint8_t value) {
    lastBusValue = value;
    if (address <= 0x0001) {
        ram[address] = value;
        return;
    }
    if (windows().claims(address)) {
        cartridge->writeIO(address, value);
        return;
    }
    if (pla) {
        writeRegion(address, pla->resolve(address), value, Path::Dma);
    }
    if (cartridgeDecodesWrites) windows().seeWrite(address, value);
}
