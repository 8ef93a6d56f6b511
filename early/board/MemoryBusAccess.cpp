#include "board/Memory.h"

#include <stdexcept>

#include "board/BusObserver.h"
#include "board/MemoryTraceLines.h"
#include "board/PLA.h"
#include "cartridge/REU.h"
#include "diagnostics/TraceManager.h"
#include "video/Vic.h"

// The processor's and the DMA's way into the address space of the earlier revision. No mapper is
// asked ahead of the PLA: a cartridge answers only through its regions, the I/O area and its ROM-area
// read and write claims. A write into a cartridge region always lands in the RAM underneath as well.

namespace {

bool isCartridgeRegion(PlaRegion region) {
    return region == PlaRegion::CartridgeLo || region == PlaRegion::CartridgeHi ||
           region == PlaRegion::CartridgeHiE000;
}

}  // namespace

// The earlier revision offers the mapper every write at $8000-$BFFF, in any mode, and none at $E000.
bool romWriteSelected(const PLA* /*pla*/, PlaRegion region) {
    return region == PlaRegion::CartridgeLo || region == PlaRegion::CartridgeHi;
}

uint8_t Memory::read(uint16_t address) {
    uint8_t value;
    if (address <= 0x0001) {
        value = readPort(address);
        lastBusValue = value;
    } else {
        if (!pla) throw std::runtime_error("Error: Missing PLA object!");
        const PlaResolution where = pla->resolve(address);
        const std::vector<uint8_t>* plain = directBuffer(where.region, address);
        if (plain != nullptr && where.offset < plain->size()) {
            value = (*plain)[where.offset];
            lastBusValue = value;
        } else {
            value = readRegion(address, where, Path::Processor);
            if (where.region != PlaRegion::Unmapped) lastBusValue = value;
        }
        settleFastPages();
    }
    if (cpuTraced()) [[unlikely]] {
        MemoryTraceLines(*this).cpuAccess(false, address, value);
    }
    if (monitor && monitor->checkReadWatch(address, value)) monitor->requestBreak();
    return value;
}

void Memory::writeAccess(uint16_t address, uint8_t value) {
    if (!pla) throw std::runtime_error("Error: Missing PLA object!");
    // A DMA controller holds the bus: only the port, inside the processor, still takes a write.
    if (processorOffBus && address > 0x0001) return;
    lastBusValue = value;
    if (cpuTraced()) [[unlikely]] {
        MemoryTraceLines(*this).cpuAccess(true, address, value);
    }
    const bool seen = seenByVideo(address);
    if (seen) [[unlikely]] vic->beforeRamWrite();
    if (address <= 0x0001) {
        // The RAM cell under the port keeps the byte the VIC left on the bus, not the value written.
        ram[address] = vic ? vic->busValue : lastBusValue;
        if (seen) [[unlikely]] vic->afterRamWrite(address);
        writePort(address, value);
        return;
    }
    const PlaResolution where = pla->resolve(address);
    if (where.region == PlaRegion::Ram && where.offset < ram.size()) {
        ram[where.offset] = value;
    } else {
        if (isCartridgeRegion(where.region)) ram[address] = value;
        if (!writeRegion(address, where, value, Path::Processor)) {
            settleFastPages();
            return;
        }
    }
    if (seen) [[unlikely]] vic->afterRamWrite(address);
    if (address == 0xFF00 && reu != nullptr && reu->waitingForFf00()) reu->ff00Written();
    // After the write: an I/O or $FF00 write may have started the REU's transfer, which takes the bus.
    settleFastPages();
    if (monitor && monitor->checkWriteWatch(address, value)) monitor->requestBreak();
}

// The processor's port lives inside the processor: DMA at $0000/$0001 reaches the RAM cells there.
uint8_t Memory::dmaRead(uint16_t address) {
    if (address <= 0x0001) return ram[address];
    if (!pla) return lastBusValue;
    return readRegion(address, pla->resolve(address), Path::Dma);
}

void Memory::dmaStore(uint16_t address, uint8_t value) {
    lastBusValue = value;
    if (address <= 0x0001) {
        ram[address] = value;
        return;
    }
    if (!pla) return;
    const PlaResolution where = pla->resolve(address);
    if (isCartridgeRegion(where.region)) ram[address] = value;
    writeRegion(address, where, value, Path::Dma);
}
