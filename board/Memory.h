#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/CartridgeWindows.h"
#include "board/FastPageMap.h"
#include "board/IOArea.h"
#include "board/MemoryLinks.h"
#include "board/MemoryStorage.h"
#include "board/PLA.h"
#include "board/ProcessorPort.h"
#include "cartridge/ExpansionPortBus.h"
#include "cpu/CPUBus.h"
#include "video/VicMemoryView.h"

struct ChunkHeader;
class StateReader;
class StateWriter;

// The C64's 64 KB address space as its processor sees it: RAM, the three ROMs, colour RAM, the
// cartridge windows, the $00/$01 processor port and the I/O area, with the PLA deciding where each
// access lands. The map is its units, each with the data it owns: the memory chips
// (MemoryStorage), the processor port (ProcessorPort), the I/O area's dispatch (IOArea), the links
// to everything else (MemoryLinks), the trace lines (MemoryTraceLines) and the save chunk
// (MemoryStateFormat). This class wires them and keeps the bus itself: the processor's and the
// DMA's accesses, the fast pages and the cartridge windows, read top to bottom in
// MemoryBusAccess.cpp.
class Memory : public CPUBus, public ExpansionPortBus, public MemoryStorage, public MemoryLinks {
public:
    Memory();
    ~Memory() override;

    uint8_t read(uint16_t address) override;
    void write(uint16_t address, uint8_t value) override;

    // The REU's side door: the same map without traces, watches, log lines or exceptions.
    uint8_t dmaRead(uint16_t address) override;
    void dmaWrite(uint16_t address, uint8_t value) override;

    // The VIC's 16 KB view for a raster line's bank; character ROM at $1000-$1FFF of banks 0 and 2.
    uint8_t vicRead(uint16_t address, uint16_t line) const;
    uint8_t readColorRam(uint16_t address) const { return vicView.colorNibble(address); }

    void writeCartridgeRom(uint16_t offset, uint8_t value, int window) override;
    uint8_t boardRam(uint16_t address) const override { return ram[address]; }
    void writeBoardRam(uint16_t address, uint8_t value) override { ram[address] = value; }

    // Loader and monitor store: RAM whatever the banking, I/O registers and colour RAM in $D000-$DFFF.
    void pokeRam(uint16_t address, uint8_t value);
    // The monitor's direct edit: the 64 KB RAM at every address, $D000-$DFFF included, then the
    // write-watch test as pokeRam makes it.
    void storeRam(uint16_t address, uint8_t value);
    uint16_t read16(uint16_t address);
    void write16(uint16_t address, uint16_t value);

    // See MemoryStorage::loadRoms; a refused file is logged.
    bool loadRoms(const std::string& basicPath, const std::string& kernalPath, const std::string& charPath);

    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);

    // The port's effective value reaches the datasette motor with bit 5 and the PLA with bits 0-2.
    void writeProcessorPort(uint32_t effective);
    // The processor's reset, as ProcessorPort::reset describes it.
    void resetProcessorPort();
    // The value a read of $0001 gives at this cycle: ProcessorPort::readValue.
    uint8_t portReadValue() { return port.readValue(now()); }

    // Plugs the cartridge in or out of the map (with the PLA's flag, which its owner sets).
    void setCartridgeAttached(bool attached) {
        cartridgeAttached = attached;
        refreshCartridgeView();
    }
    // Something the fast pages were derived from changed outside the processor's accesses.
    void invalidateFastPages() { fastPageMap.invalidate(); }
    void refreshCartridgeView() override;

    ProcessorPort port;
    IOArea io{*this, lastBusValue};
    // Attached cartridge with EXROM released and GAME low: the VIC's view follows the Ultimax rules.
    bool ultimaxVideo = false;
    // The video chip's view of these buffers, filled by the constructor; the machine hands it to the chip.
    VicMemoryView vicView;

private:
    FastPageMap fastPageMap;
    // After an access the PLA decoded: derives the pages again if they were emptied, or if the REU
    // took or gave back the bus since.
    void settleFastPages() {
        if (fastPageMap.stale(processorOffBus)) deriveFastPages();
    }
    void deriveFastPages();

    // By PLA region: the buffer behind it, null for I/O and unmapped (see directBuffer).
    std::array<const std::vector<uint8_t>*, 16> directBuffers{};

    // Processor: log lines and exceptions as the bus specifies. Dma: quiet (no log lines, never throws);
    // the REU's DMA and the loaders' pokeRam take it.
    enum class Path : uint8_t { Processor, Dma };

    // The buffer a processor read in `region` takes its byte from directly: RAM, the three ROMs, and
    // cartridge ROM that neither cartridge RAM nor the mapper's read hook covers; null otherwise
    // (I/O, unmapped), and the region switch of readRegion answers.
    const std::vector<uint8_t>* directBuffer(PlaRegion region, uint16_t address) const {
        const uint8_t index = static_cast<uint8_t>(region) & 0x0F;
        const bool cartridgeRom = static_cast<uint8_t>(index - static_cast<uint8_t>(PlaRegion::CartridgeLo)) < 3;
        return cartridgeRom && windows().romHooked(region, address) ? nullptr : directBuffers[index];
    }
    CartridgeWindows windows() const { return CartridgeWindows(*this, *this); }

    // The processor's write cycle itself; write() adds the count a pending freeze asks for.
    void writeAccess(uint16_t address, uint8_t value);
    uint8_t fetch(const std::vector<uint8_t>& buffer, size_t offset, Path path, const char* message) const;
    void store(std::vector<uint8_t>& buffer, size_t offset, uint8_t value, Path path);
    uint8_t readRegion(uint16_t address, PlaResolution where, Path path);
    // Returns false when the access ended without a watch check (a colour-RAM store).
    bool writeRegion(uint16_t address, PlaResolution where, uint8_t value, Path path);
    void dmaStore(uint16_t address, uint8_t value);
    // The VIC fetched in phi1 of this cycle and the processor or a DMA controller writes in phi2: the
    // graphics the VIC fetched earlier on the line stand, the ones still to come see the new byte.
    // Every write into the span the chip watches goes between its two hooks.
    bool seenByVideo(uint16_t address) const { return vic != nullptr && fastPageMap.tables->writeWatch.covers(address); }

    uint8_t readPort(uint16_t address);
    void writePort(uint16_t address, uint8_t value);
    // The processor cycle, for the port's fading levels.
    uint32_t now() const;
    bool cpuTraced() const { return traceManager && traceManager->isMemEnabled(traceBit(TraceDetail::MemCpu)); }
};
