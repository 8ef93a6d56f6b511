#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "cartridge/CartridgeExchange.h"
#include "cartridge/CartridgeKinds.h"
#include "cartridge/CartridgeMapper.h"
#include "cartridge/ChipPacket.h"
#include "cartridge/CrtParser.h"
#include "cartridge/MapperKind.h"

class CPU;
class ICartridgeHost;
class Logger;
class ExpansionPortBus;
class StateReader;
class StateWriter;
class TraceManager;
class Vic;
struct ChunkHeader;

// The expansion port: the plugged-in cartridge's image, chips, lines, RAM and mapper. Memory
// reaches the cartridge only through this class. The text of its trace and log lines is
// CartridgeTrace's, the switch from one cartridge to another CartridgeExchange's.
//
// Loading an image and loading a "CART" chunk are all or nothing: the whole image (or chunk) is
// checked and the mapper's first bank placed before the running cartridge is given up; a refused
// one leaves the port, its mapper object and the memory's cartridge buffers exactly as they were.
class Cartridge {
public:
    static constexpr size_t kHeaderSize = CrtParser::kHeaderSize;
    static constexpr size_t kPacketHeaderSize = CrtParser::kPacketHeaderSize;
    static constexpr uint32_t kStateVersion = 4;
    // Version 2 lacks the pending freeze's write count; it still loads, with none pending. Version 3
    // lacks linesFromHeader: its load takes the lines the mapper's registers give.
    static constexpr uint32_t kOldestStateVersion = 2;
    static constexpr size_t kHardwareTypes = CartridgeKinds::kHardwareTypes;

    Cartridge();
    virtual ~Cartridge();
    Cartridge(const Cartridge&) = delete;
    Cartridge& operator=(const Cartridge&) = delete;

    // ---- Image loading ----
    // True when the image was taken; false (reason in lastError()) leaves everything as it was.
    // Throws "Error: Unable to load the ROM file!" for a file that cannot be read.
    bool loadCartridge(const std::string& path);
    std::string_view mapperName() const { return CartridgeKinds::nameOf(mapperKind); }
    // Why the last loadCartridge or loadState refused its input.
    const std::string& lastError() const { return lastError_; }
    // What the last state load has to tell the user beyond success (already on standard error);
    // taking it empties it, so the menu shows it once.
    std::string takeNotice() { return std::exchange(notice_, std::string()); }

    // Puts a freshly built mapper in place of the current one (which goes without writing its file),
    // attached to this port and its memory; for tests and tools that build a mapper themselves.
    void installMapper(std::unique_ptr<CartridgeMapper> fresh) { exchange_.installMapper(std::move(fresh)); }

    // ---- Port operations ----
    // Level 0 pulls the line low, 1 releases it; the PLA sees the new level at its next resolution.
    void setExromLine(bool level);
    void setGameLine(bool level);
    bool switchBank(uint8_t bank);
    bool loadBankIntoMemory();
    void clearRegion(int region);
    int countBanks() const;

    // Cartridge RAM by offset within an 8 KB window: the byte, or -1 without RAM or past its end.
    int readRam(uint16_t offset) const;
    void writeRam(uint16_t offset, uint8_t value);
    // The byte of a cell inside the RAM, traced when asked.
    uint8_t readRamCell(uint16_t offset) const;
    bool ramUsable() const { return hasRam && !cartRam.empty(); }
    // The RAM the memory's RAM switches show at $8000/$A000/$E000: a mapper with banked RAM moves
    // `ramWindowBase` to the bank it selects.
    // The memory asks only while ramUsable(), so the presence test of readRam is not repeated.
    int readRamWindow(uint16_t offset) const {
        const uint16_t at = ramWindowIndex(offset);
        return at < cartRam.size() ? readRamCell(at) : -1;
    }
    // The PLA selects ROML or ROMH for a write only in Ultimax: in 8K and 16K the RAM below takes the
    // write, and the cartridge RAM sees it only where the cartridge decodes the address itself.
    void writeRamWindow(uint16_t offset, uint8_t value) {
        const bool selected = exromLine && !gameLine;
        if (!selected && !(mapper && mapper->decodesRamWrites)) return;
        writeRam(ramWindowIndex(offset), value);
    }
    uint16_t ramWindowBase = 0;
    // A RAM smaller than its window leaves the address lines above its own unconnected, so it
    // repeats: its mapper narrows the mask to the RAM's size.
    uint16_t ramWindowMask = 0xFFFF;
    uint16_t ramWindowIndex(uint16_t offset) const {
        return static_cast<uint16_t>((ramWindowBase + offset) & ramWindowMask);
    }

    // A processor write cycle reached the bus while the memory counts them (countsWriteCycles).
    // Only an interrupt entry makes three write cycles in a row (a read-modify-write instruction or
    // a JSR makes two), so the count starts again after a cycle without a write. Without a
    // processor clock, or for the first write after a state load, the write continues the count.
    void writeCycle();
    // The memory counts write cycles exactly while the mapper waits for them.
    void syncWriteWatch();
    // The processor cycle of the last counted write, once one was seen since the state was set.
    uint32_t lastWriteCycle = 0;
    bool lastWriteKnown = false;

    // Byte of the mapper's I/O read, or -1 when there is no mapper or it does not drive the bus.
    int readIO(uint16_t address);
    void writeIO(uint16_t address, uint8_t value);

    // Cold-reset initialisation of the plugged-in hardware.
    void powerOn();
    // The reset line of a warm reset reaches the plugged-in hardware.
    void resetLine();
    // Empties the port (persistence file saved first); the collaborators stay.
    void unload();
    // Writes the mapper's persistence file through a temporary file renamed over it.
    void savePersistentData();

    void requestWarmReset();
    void requestNMI();

    // ---- Save state: "CART" with the mapper's chunk nested inside ----
    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);
    // A machine load that is refused after this port took its "CART" chunk puts the cartridge it
    // replaced back, mapper object included; a load that succeeds lets it go.
    bool restoreReplaced() { return exchange_.restoreReplaced(); }
    void dropReplaced() { exchange_.dropReplaced(); }

    std::vector<ChipPacket> chips;
    std::vector<uint8_t> image;
    std::vector<uint8_t> cartRam;
    bool hasRam = false;
    // Where the image's RAM packet puts its RAM (its load address); only kinds without RAM of their
    // own use it.
    uint16_t ramLoadAddress = 0;
    uint8_t currentBank = 0;

    CPU* cpu = nullptr;
    ICartridgeHost* host = nullptr;
    Logger* logger = nullptr;
    ExpansionPortBus* memory = nullptr;
    TraceManager* traceManager = nullptr;
    Vic* vic = nullptr;

    std::unique_ptr<CartridgeMapper> mapper;
    // The mapper when it overrides tick(), else null: the run loop's per-step test.
    CartridgeMapper* tickingMapper = nullptr;
    CartridgeWiringMode wiringMode = CartridgeWiringMode::None;
    uint64_t romSize = 0;
    bool exromLine = true;  // 1 = released (high)
    bool gameLine = true;   // 1 = released (high)
    // The lines are still the ones the image header gave at the insertion: the mapper has set none
    // since, so its registers are not in force yet (a state load keeps these lines).
    bool linesFromHeader = false;
    MapperKind mapperKind = MapperKind::Generic;
    bool loggingEnabled = false;
    std::string persistencePath;
    std::array<uint8_t, kHeaderSize> header{};

private:
    friend class CartridgeExchange;

    void refreshHooks();
    bool refuse(std::string message);

    std::string lastError_;

    std::string notice_;
    // Declared last: it works on every field above.
    CartridgeExchange exchange_{*this};
};
