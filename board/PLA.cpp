/*
 * Holds the decoder's slower side: latch changes, traced lookups, the saved state and the
 * monitor's text. An ordinary lookup stays in the inline resolve(), which comes here only while
 * mode or resolve tracing is on. Both paths use the same precomputed table, so tracing does not
 * alter the decode. The latch is the source of the three banking bits, and setLatch() is what
 * keeps them and the fast pages in step with it.
 */
#include "board/PLA.h"

#include <cstdio>

#include "cpu/CPU.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "video/Vic.h"

namespace {

constexpr uint32_t stateVersion = 1;

std::string hexNoPad(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%X", value & 0xFFFFu);
    return text;
}

// The expansion port lines are active low, so a true flag means nothing is pulling the line down.
const char* lineWords(bool released) {
    return released ? "1 (inactive)" : "0 (asserted)";
}

}  // namespace

PLA::PLA() = default;

PLA::~PLA() = default;

std::string_view PLA::regionName(PlaRegion region) {
    switch (region) {
        case PlaRegion::Ram: return "RAM";
        case PlaRegion::KernalRom: return "KERNAL ROM";
        case PlaRegion::BasicRom: return "BASIC ROM";
        case PlaRegion::CharRom: return "Char ROM";
        case PlaRegion::CartridgeLo: return "Cartridge LO";
        case PlaRegion::CartridgeHi: return "Cartridge HI";
        case PlaRegion::CartridgeHiE000: return "Cartridge HI ($E000)";
        case PlaRegion::Io: return "I/O";
        default: return "Unmapped";
    }
}

// The flag chooses how a missing video chip shows: $FFFF in both raster fields marks the position
// as unknown, otherwise they keep their defaults.
TraceTimestamp PLA::stamp(bool rasterUnknownWithoutVic) const {
    TraceTimestamp t;
    t.cycles = cpu ? cpu->totalCycles : 0;
    if (vic) {
        t.rasterLine = vic->rasterLine;
        t.rasterDot = static_cast<uint16_t>(vic->rasterCycle * 8);
    } else if (rasterUnknownWithoutVic) {
        t.rasterLine = 0xFFFF;
        t.rasterDot = 0xFFFF;
    }
    return t;
}

// Use this rather than assigning `latch`, since the decode reads the three separate flags. Bits
// above 2 are stored but do not affect banking. The fast pages are emptied even if the value is
// unchanged.
void PLA::setLatch(uint8_t value) {
    const uint8_t old = latch;
    latch = value;
    loram = value & 0x01;
    hiram = value & 0x02;
    charen = value & 0x04;
    if (fastPages) fastPages->invalidate();
    if (traceManager && traceManager->isPlaEnabled(TraceDetail::PlaPort)) {
        traceManager->tracePlaPortWrite(old, latch, game, exrom, charen, hiram, loram, stamp(true));
    }
}

void PLA::reset() {
    exrom = true;
    game = true;
    cartridgeAttached = false;
    // Comes last so that its trace line shows the released cartridge lines. $37 has its low three
    // bits set, which with both lines high gives mode 31: BASIC at $A000, I/O at $D000 and KERNAL
    // at $E000.
    setLatch(0x37);
}

// Called by resolve() once tracing() has confirmed the trace manager, so the pointer is not tested
// again.
PlaResolution PLA::resolveTraced(uint16_t address, uint8_t mode) {
    // The mode line appears only on a change. The initial lastMode of 255 lies outside the modes 0
    // to 31, so the first traced lookup counts as one.
    if (mode != lastMode && traceManager->isPlaEnabled(TraceDetail::PlaMode)) {
        traceManager->tracePlaLines(mode, game, exrom, charen, hiram, loram, stamp(false));
    }
    lastMode = mode;
    const PlaRegion region = decodeTable[mode][address >> 12];
    // The offset is relative to the region's base: $A123 in BASIC ROM gives $0123, while RAM keeps
    // the full address.
    const uint16_t offset = offsetFor(region, address);
    // Leaves out $0008-$7FFF, where banking seldom matters, and keeps the trace to the port
    // addresses and the upper half.
    if ((address < 0x0008 || address >= 0x8000) && traceManager->isPlaEnabled(TraceDetail::PlaResolve)) {
        traceManager->tracePlaResolve(address, regionName(region), offset, latch, mode, game, exrom, charen,
                                      hiram, loram, stamp(true));
    }
    return {region, offset};
}

void PLA::saveState(StateWriter& writer) const {
    writer.beginChunk("PLA0");
    writer.writeU32(stateVersion);
    // The latch is enough for the banking bits, which setLatch() derives again on load; EXROM and
    // GAME are polled from the cartridge at the next resolve().
    writer.writeU8(latch);
    writer.endChunk();
}

bool PLA::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!header.tagIs("PLA0")) {
        return false;
    }
    reader.enterChunk(header);
    uint32_t version = 0;
    uint8_t value = 0;
    const bool ok = reader.readU32(version) && version == stateVersion && reader.readU8(value);
    if (ok) {
        setLatch(value);
        // Makes the next traced lookup report its mode, even if it equals the one before the load.
        lastMode = 255;
    }
    reader.leaveChunk(header);
    return ok;
}

std::string PLA::describe() {
    // Done first so the printed lines agree with the map below, whose lookups poll the cartridge
    // too.
    pollCartridgeLines();
    std::string out = "PLA State:\n";
    out += std::string("  GAME=") + lineWords(game) + "\n";
    out += std::string("  EXROM=") + lineWords(exrom) + "\n";
    out += std::string("  HIRAM=") + (hiram ? "1" : "0") + "\n";
    out += std::string("  LORAM=") + (loram ? "1" : "0") + "\n";
    out += std::string("  CHAREN=") + (charen ? "1" : "0") + "\n";
    const char* wiring = "None";
    if (cartridge && cartridgeAttached) {
        switch (cartridge->wiringMode) {
            case CartridgeWiringMode::EightK: wiring = "8K"; break;
            case CartridgeWiringMode::SixteenK: wiring = "16K"; break;
            case CartridgeWiringMode::Ultimax: wiring = "Ultimax"; break;
            default: break;
        }
    }
    out += std::string("  Cartridge wiring mode: ") + wiring + "\n\n";
    out += "  PLA Mode Index: " + std::to_string(modeNumber()) + "\n\n";
    describeMemoryMap(out, 0x0000, 0x0FFF);
    describeMemoryMap(out, 0x8000, 0x9FFF);
    describeMemoryMap(out, 0xA000, 0xBFFF);
    describeMemoryMap(out, 0xC000, 0xCFFF);
    describeMemoryMap(out, 0xD000, 0xDFFF);
    describeMemoryMap(out, 0xE000, 0xFFFF);
    return out;
}

void PLA::describeMemoryMap(std::string& out, uint16_t start, uint16_t end) {
    // Samples only the first address, so a range must lie in one region throughout. The 8 KB
    // ranges passed by describe() qualify, as both of their pages decode alike in every mode.
    const PlaResolution r = resolve(start);
    out += "  $" + hexNoPad(start) + "-$" + hexNoPad(end) + " -> ";
    out += regionName(r.region);
    out += "\n";
}

std::string PLA::describeAddress(uint16_t address) {
    const PlaResolution r = resolve(address);
    std::string out = "$" + hexNoPad(address) + " -> ";
    out += regionName(r.region);
    out += " (offset $" + hexNoPad(r.offset) + ")";
    return out;
}
