#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cartridge/Cartridge.h"
#include "cpu/CPUBus.h"
#include "diagnostics/TraceManager.h"

class CPU;
class StateReader;
class StateWriter;
class TraceManager;
class Vic;
struct ChunkHeader;

// Where an address of the C64's map lands for the current banking.
enum class PlaRegion : uint8_t {
    Ram = 0,
    KernalRom = 1,
    BasicRom = 2,
    CharRom = 3,
    CartridgeLo = 4,
    CartridgeHi = 5,
    CartridgeHiE000 = 6,
    Io = 7,
    Unmapped = 8,
};

// The answer of PLA::resolve: the region and the offset into that region's buffer.
struct PlaResolution {
    PlaRegion region = PlaRegion::Ram;
    uint16_t offset = 0;
};

// The C64's address decoder. From LORAM, HIRAM, CHAREN (processor port) and EXROM, GAME (expansion
// port) it decides which region answers an address. The decode follows the real PLA's equations;
// it is precomputed per mode number and 4 KB page, since every region boundary is 4 KB aligned.
class PLA {
public:
    using PageMap = std::array<PlaRegion, 16>;

    PLA();
    virtual ~PLA();

    void setLatch(uint8_t value);
    void reset();

    // Polls the cartridge lines, forms the mode and decodes; traces when the trace manager asks.
    PlaResolution resolve(uint16_t address);
    // The decode for the lines as they stand, without polling or tracing.
    PlaRegion regionAt(uint16_t address) const { return decodeTable[modeNumber()][address >> 12]; }

    uint8_t modeNumber() const {
        return static_cast<uint8_t>(exrom << 4 | game << 3 | charen << 2 | hiram << 1 | loram);
    }

    static std::string_view regionName(PlaRegion region);
    static uint16_t offsetFor(PlaRegion region, uint16_t address) {
        return static_cast<uint16_t>(address - regionBase[static_cast<uint8_t>(region) & 0x0F]);
    }
    // The region of an address in a mode, by the decoding rules themselves (the table's source).
    static constexpr PlaRegion decode(uint8_t mode, uint16_t address);
    // The same from the table.
    static PlaRegion regionIn(uint8_t mode, uint16_t address) { return decodeTable[mode & 0x1F][address >> 12]; }

    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);

    std::string describe();
    std::string describeAddress(uint16_t address);
    void describeMemoryMap(std::string& out, uint16_t start, uint16_t end);

    Cartridge* cartridge = nullptr;
    CPU* cpu = nullptr;
    // The memory map's fast pages, derived from the latch: emptied whenever the latch is set.
    std::shared_ptr<FastPageTables> fastPages;
    TraceManager* traceManager = nullptr;
    Vic* vic = nullptr;

    bool loram = true;
    bool hiram = true;
    bool charen = true;
    bool exrom = true;  // 1 = released (inactive)
    bool game = true;   // 1 = released (inactive)
    bool cartridgeAttached = false;
    uint8_t latch = 0x37;
    uint8_t lastMode = 255;
    bool loggingEnabled = false;  // switched by the monitor's log command

private:
    static constexpr std::array<uint16_t, 16> regionBase = {
        0x0000, 0xE000, 0xA000, 0xD000, 0x8000, 0xA000, 0xE000, 0x0000,
        0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000};

    static constexpr std::array<PageMap, 32> buildTable();
    static const std::array<PageMap, 32> decodeTable;

    void pollCartridgeLines() {
        if (cartridge && cartridgeAttached) {
            exrom = cartridge->exromLine;
            game = cartridge->gameLine;
        } else {
            exrom = true;
            game = true;
        }
    }
    // Mode and resolve trace lines need the full decode; the port line is made by setLatch.
    bool tracing() const {
        return traceManager && traceManager->isPlaEnabled(traceBits(TraceDetail::PlaMode, TraceDetail::PlaResolve));
    }
    PlaResolution resolveTraced(uint16_t address, uint8_t mode);
    TraceTimestamp stamp(bool rasterUnknownWithoutVic) const;
};

constexpr PlaRegion PLA::decode(uint8_t mode, uint16_t address) {
    const bool lo = mode & 0x01;
    const bool hi = mode & 0x02;
    const bool ch = mode & 0x04;
    const bool gameHigh = mode & 0x08;
    const bool exromHigh = mode & 0x10;
    const bool ultimax = exromHigh && !gameHigh;
    const bool sixteenK = !exromHigh && !gameHigh;
    const unsigned page = address >> 12;

    if (page == 0x0) {
        return PlaRegion::Ram;
    }
    if (ultimax) {
        if (page >= 0x8 && page <= 0x9) {
            return PlaRegion::CartridgeLo;
        }
        if (page == 0xD) {
            return PlaRegion::Io;
        }
        if (page >= 0xE) {
            return PlaRegion::CartridgeHiE000;
        }
        return PlaRegion::Unmapped;
    }
    if (page <= 0x7 || page == 0xC) {
        return PlaRegion::Ram;
    }
    if (page <= 0x9) {
        // ROML needs both LORAM and HIRAM in the 8K and 16K wirings.
        return (!exromHigh && lo && hi) ? PlaRegion::CartridgeLo : PlaRegion::Ram;
    }
    if (page <= 0xB) {
        if (sixteenK) {
            return hi ? PlaRegion::CartridgeHi : PlaRegion::Ram;
        }
        return (lo && hi) ? PlaRegion::BasicRom : PlaRegion::Ram;
    }
    if (page == 0xD) {
        if (!lo && !hi) {
            return PlaRegion::Ram;
        }
        if (ch) {
            return PlaRegion::Io;
        }
        // In the 16K wiring the character ROM needs HIRAM; LORAM alone leaves RAM there.
        return (sixteenK && !hi) ? PlaRegion::Ram : PlaRegion::CharRom;
    }
    return hi ? PlaRegion::KernalRom : PlaRegion::Ram;
}

constexpr std::array<PLA::PageMap, 32> PLA::buildTable() {
    std::array<PageMap, 32> table{};
    for (unsigned mode = 0; mode < 32; ++mode) {
        for (unsigned page = 0; page < 16; ++page) {
            table[mode][page] = decode(static_cast<uint8_t>(mode), static_cast<uint16_t>(page << 12));
        }
    }
    return table;
}

inline constexpr std::array<PLA::PageMap, 32> PLA::decodeTable = PLA::buildTable();

// Runs for every processor access: fields are stored only when they change (a store of a bool may
// alias any byte, and would make the compiler reload the rest).
inline PlaResolution PLA::resolve(uint16_t address) {
    const bool cartridgeLines = cartridge && cartridgeAttached;
    const bool exromLine = cartridgeLines ? cartridge->exromLine : true;
    const bool gameLine = cartridgeLines ? cartridge->gameLine : true;
    if (exrom != exromLine) exrom = exromLine;
    if (game != gameLine) game = gameLine;
    const uint8_t mode = static_cast<uint8_t>(exromLine << 4 | gameLine << 3 | charen << 2 | hiram << 1 | loram);
    if (tracing()) {
        return resolveTraced(address, mode);
    }
    if (lastMode != mode) lastMode = mode;
    const PlaRegion region = decodeTable[mode][address >> 12];
    return {region, offsetFor(region, address)};
}
