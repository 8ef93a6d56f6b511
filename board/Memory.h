#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/PLA.h"
#include "cartridge/ExpansionPortBus.h"
#include "cpu/CPUBus.h"
#include "video/VicMemoryView.h"

class CIA1;
class CIA2;
class Cartridge;
class Cassette;
class CPU;
class Logger;
class BusObserver;
class REU;
class ResultPortListener;
class SID;
class StateReader;
class StateWriter;
class TraceManager;
class Vic;
struct ChunkHeader;

// The C64's 64 KB address space as its processor sees it: RAM, the three ROMs, colour RAM, the
// cartridge windows, the $00/$01 processor port and the I/O area, with the PLA deciding where each
// access lands. The buffers keep their lengths for the object's life; every index into them is
// either masked to the buffer or checked.
class Memory : public CPUBus, public ExpansionPortBus {
public:
    static constexpr size_t ramSize = 65536;
    static constexpr size_t basicRomSize = 8192;
    static constexpr size_t kernalRomSize = 8192;
    static constexpr size_t charRomSize = 4096;
    static constexpr size_t colorRamSize = 1024;

    Memory();
    ~Memory() override;

    uint8_t read(uint16_t address) override;
    void write(uint16_t address, uint8_t value) override;

    // The REU's side door: the same map without traces, watches, log lines or exceptions.
    uint8_t dmaRead(uint16_t address) override;
    void dmaWrite(uint16_t address, uint8_t value) override;

    // The VIC's 16 KB view for a raster line's bank; character ROM at $1000-$1FFF of banks 0 and 2.
    uint8_t vicRead(uint16_t address, uint16_t line) const;
    // vicRead once the line's bank base is known; inline for the video chip's fetches.
    // In Ultimax mode the VIC sees no character ROM, and bank offsets $3000-$3FFF come from the
    // upper 4 KB of the Ultimax buffer (what the processor sees at $F000).
    uint8_t vicReadInBank(uint16_t address, uint16_t base) const { return vicView.read(address, base); }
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

    // A ROM whose file cannot be read keeps the image it had; romProblem() then names the file.
    bool loadRoms(const std::string& basicPath, const std::string& kernalPath, const std::string& charPath);
    const std::string& romProblem() const { return romProblem_; }
    bool loadRomFile(const std::string& path, std::vector<uint8_t>& buffer, size_t size, const std::string& name);

    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);

    // Processor port and I/O dispatch.
    void writeProcessorPort(uint32_t effective);
    // The processor's reset: both port registers clear, so every line is an input and the PLA sees
    // the pulled-up levels; lines driven until now keep their level as a fading charge.
    void resetProcessorPort();
    static uint8_t effectivePortValue(uint8_t latch, uint8_t direction) {
        return static_cast<uint8_t>(latch | ~direction);
    }
    // The value a read of $0001 gives: output bits the latch; input bits 0-2 and 4 pulled up (bit 4
    // low while a datasette key closes the sense switch), bit 5 pulled low, bits 3, 6 and 7 the level
    // they last drove until that charge fades.
    uint8_t portReadValue();
    // Cycles a released port bit 3, 6 or 7 keeps the level it last drove (about 200 ms).
    static constexpr uint32_t portFadeCycles = 197000;
    // A DMA-path read observes the I/O chips without the side effects of the processor's read.
    int readIO(uint16_t address) { return readIO(address, Path::Processor); }
    void writeIO(uint16_t address, uint8_t value);

    bool reuEnabled() const;
    // $DF00-$DFFF belong to the REU while it is enabled (its 32-byte block repeats through the page),
    // except to its own transfers.
    bool reuAnswers(uint16_t address) const;

    // Plugs the cartridge in or out of the map (with the PLA's flag, which its owner sets).
    void setCartridgeAttached(bool attached) {
        cartridgeAttached = attached;
        refreshCartridgeView();
    }
    // Something the fast pages were derived from changed outside the processor's accesses.
    void invalidateFastPages() { fastPageTables->invalidate(); }
    void refreshCartridgeView() override;

    std::vector<uint8_t> ram;
    std::vector<uint8_t> basicRom;
    std::vector<uint8_t> kernalRom;
    std::vector<uint8_t> charRom;
    std::vector<uint8_t> colorRam;

    bool cartridgeAttached = false;
    // Attached cartridge with EXROM released and GAME low: the VIC's view follows the Ultimax rules.
    bool ultimaxVideo = false;
    bool cassetteSense = false;
    // Power-up: both registers clear (every line an input), so $0001 reads $17.
    uint8_t portDirection = 0x00;
    uint8_t portLatch = 0x00;
    // Levels bits 3, 6 and 7 last drove, and the processor cycle they were last driven in.
    uint8_t portCharge = 0x00;
    std::array<uint32_t, 8> portChargedAt{};
    // What the RAM cell under the processor port keeps from a port write: the byte the VIC left on
    // the bus, not the value written.
    uint8_t portWriteRamValue() const;
    uint8_t openBus() const;
    bool logEnabled = false;

    Cartridge* cartridge = nullptr;
    CIA1* cia1 = nullptr;
    CIA2* cia2 = nullptr;
    Cassette* cassette = nullptr;
    CPU* cpu = nullptr;
    Logger* logger = nullptr;
    // Asked on every processor access for a watchpoint hit.
    BusObserver* monitor = nullptr;
    PLA* pla = nullptr;
    REU* reu = nullptr;
    // Told of every write to $D7FF; null when nobody listens (the normal case).
    ResultPortListener* resultPort = nullptr;
    SID* sid = nullptr;
    TraceManager* traceManager = nullptr;
    Vic* vic = nullptr;
    // The video chip's view of these buffers, filled by the constructor; the machine hands it to the chip.
    VicMemoryView vicView;

private:
    // The processor's fast pages (see CPUBus): RAM and the three ROMs as the PLA maps them for the
    // port's banking, while no cartridge is plugged in. Everything else keeps the call, so do
    // pages with a watch, page $FF's writes while an REU could wait for $FF00, and every write while
    // the REU holds the bus. Shared with the PLA and the bus observer, which empty the tables when the
    // banking or a watch changes.
    std::shared_ptr<FastPageTables> fastPageTables;
    bool fastPagesOffBus = false;
    // After an access the PLA decoded: derives the pages again if they were emptied, or if the REU
    // took or gave back the bus since.
    void settleFastPages() {
        if (fastPageTables->stale || fastPagesOffBus != processorOffBus) deriveFastPages();
    }
    void deriveFastPages();
    void mapFastPages(PlaRegion region, uint16_t base);

    // By PLA region: the buffer behind it, null for I/O and unmapped (see directBuffer).
    std::array<const std::vector<uint8_t>*, 16> directBuffers{};

    // Processor: log lines and exceptions as the bus specifies. Dma: quiet (no log lines, never throws);
    // the REU's DMA and the loaders' pokeRam take it.
    enum class Path : uint8_t { Processor, Dma };

    int readIO(uint16_t address, Path path);
    // Asked before the PLA on every access: only a mapper that keeps `claimsAddresses` set is called.
    bool cartridgeClaims(uint16_t address) const {
        if (!cartridgeAttached || cartridge == nullptr) return false;
        CartridgeMapper* mapper = cartridge->mapper.get();
        return mapper != nullptr && mapper->claimsAddresses && mapper->handlesAddress(address);
    }
    bool cartridgeRamIn(bool flag) const {
        return flag && cartridgeAttached && cartridge != nullptr && cartridge->ramUsable();
    }
    // Only the pages the mapper lists in `romReadPages` are asked about.
    bool mapperReadsRom(uint16_t address) const {
        if (!cartridgeAttached || cartridge == nullptr) return false;
        CartridgeMapper* mapper = cartridge->mapper.get();
        return mapper != nullptr && ((mapper->romReadPages >> (address >> 12)) & 1u) != 0 &&
               mapper->handlesRomRead(address);
    }
    // The buffer a processor read in `region` takes its byte from directly: RAM, the three ROMs, and
    // cartridge ROM that neither cartridge RAM nor the mapper's read hook covers; null otherwise
    // (I/O, unmapped), and the region switch of readRegion answers.
    const std::vector<uint8_t>* directBuffer(PlaRegion region, uint16_t address) const {
        const uint8_t index = static_cast<uint8_t>(region) & 0x0F;
        const bool cartridgeRom = static_cast<uint8_t>(index - static_cast<uint8_t>(PlaRegion::CartridgeLo)) < 3;
        return cartridgeRom && cartridgeRomHooked(region, address) ? nullptr : directBuffers[index];
    }
    bool cartridgeRomHooked(PlaRegion region, uint16_t address) const {
        return cartridgeRamIn(region == PlaRegion::CartridgeLo ? cartRamAtRoml : cartRamAtRomh) ||
               mapperReadsRom(address);
    }
    bool mapperWritesRom(uint16_t address) const;
    // A write at $8000-$BFFF for a cartridge that decodes that area itself.
    void cartridgeSeesWrite(uint16_t address, uint8_t value);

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
    bool seenByVideo(uint16_t address) const { return vic != nullptr && fastPageTables->writeWatch.covers(address); }

    uint8_t readPort(uint16_t address, bool traced);
    void chargePort(uint8_t driven);
    void writePort(uint16_t address, uint8_t value, bool traced);

    bool logging() const { return logEnabled && logger != nullptr; }
    void log(std::string_view message) const;
    bool memTraced(uint64_t details) const;
    TraceTimestamp stamp() const;
    void traceIo(const char* kind, const char* chip, uint16_t reg, uint16_t address, const uint8_t* value);
    void traceCpuAccess(bool isWrite, uint16_t address, uint8_t value);

    std::string romProblem_;
};
