/*
 * Carries out accesses once the PLA has named a region and offset, and holds the processor port's
 * effects and the loaders' and monitor's side doors. readRegion and writeRegion serve both the
 * processor and the DMA; the Path they are given decides whether a bad index throws or passes
 * quietly. lastBusValue is shared with the I/O area and the VIC's view as the level of a floating
 * bus. Port writes pass from the port through writeProcessorPort to the motor and the PLA latch.
 * Code that changes the mapping outside a processor access has to invalidate the fast pages, which
 * are then derived again.
 */
#include "board/Memory.h"

#include <stdexcept>

#include "board/BusObserver.h"
#include "board/CIA1.h"
#include "board/CIA2.h"
#include "board/Cassette.h"
#include "board/MemoryStateFormat.h"
#include "board/MemoryTraceLines.h"
#include "cartridge/Cartridge.h"
#include "cartridge/REU.h"
#include "cpu/CPU.h"
#include "diagnostics/TraceManager.h"
#include "video/Vic.h"

namespace {

bool isColorRam(uint16_t address) {
    return address >= 0xD800 && address <= 0xDBFF;
}

// Fixed-length buffers make these unreachable on the cartridge-window side doors, but an index
// never goes unchecked.
void checkedWrite(std::vector<uint8_t>& buffer, size_t offset, uint8_t value, const char* message) {
    if (offset >= buffer.size()) {
        throw std::runtime_error(message);
    }
    buffer[offset] = value;
}

// Chip and cartridge reads return int; only the low eight bits are data.
uint8_t lowByte(int value) {
    return static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

// Whether a write in a cartridge ROM region selects the cartridge: a bus rule, defined beside the
// processor's accesses (MemoryBusAccess.cpp), which the earlier revision swaps for its own.
bool romWriteSelected(const PLA* pla, PlaRegion region);

// Hands out addresses of this object's own buffers, so they hold only while it stays where it is.
// Regions not listed keep a null entry, which directBuffer passes on to mean that readRegion must
// answer.
Memory::Memory() {
    vicView = VicMemoryView{&ram, &charRom, &cartHiE000, &colorRam, &ultimaxVideo, &lastBusValue};
    directBuffers[static_cast<uint8_t>(PlaRegion::Ram)] = &ram;
    directBuffers[static_cast<uint8_t>(PlaRegion::KernalRom)] = &kernalRom;
    directBuffers[static_cast<uint8_t>(PlaRegion::BasicRom)] = &basicRom;
    directBuffers[static_cast<uint8_t>(PlaRegion::CharRom)] = &charRom;
    directBuffers[static_cast<uint8_t>(PlaRegion::CartridgeLo)] = &cartLo;
    directBuffers[static_cast<uint8_t>(PlaRegion::CartridgeHi)] = &cartHi;
    directBuffers[static_cast<uint8_t>(PlaRegion::CartridgeHiE000)] = &cartHiE000;
    fastPages = fastPageMap.tables.get();
    // Has to follow the assignment of the whole vicView above, which would overwrite it.
    vicView.writeWatch = &fastPageMap.tables->writeWatch;
    dataBus = &lastBusValue;
    writeProcessorPort(port.effective());
}

Memory::~Memory() = default;

uint32_t Memory::now() const { return cpu != nullptr ? cpu->totalCycles : 0; }

void Memory::refreshCartridgeView() {
    // The flags hold line levels, so true is high: exromLine true with gameLine false is Ultimax.
    // vicView reads the result through its pointer, so it must be refreshed whenever the lines or
    // the attachment change.
    ultimaxVideo = cartridgeAttached && cartridge && cartridge->exromLine && !cartridge->gameLine;
    invalidateFastPages();
}

// ---- fast pages ---------------------------------------------------------------------------------

void Memory::deriveFastPages() {
    traceSwitch = traceManager != nullptr ? &traceManager->enabled : &switchOff;
    fastPageMap.derive(*this, *this, processorOffBus, cartridgeAttached || countsWriteCycles);
}

// ---- processor port -----------------------------------------------------------------------------

uint8_t Memory::readPort(uint16_t address) {
    // The direction register reads back as stored; $0001 needs the current cycle because its
    // levels fade with time.
    const uint8_t value = address == 0x0000 ? port.direction : port.readValue(now());
    MemoryTraceLines(*this).portRead(address, port, value);
    return value;
}

// A write cycle, counted for a freezer waiting for the interrupt's pushes. The access itself is
// the bus side's (writeAccess).
void Memory::write(uint16_t address, uint8_t value) {
    if (countsWriteCycles) [[unlikely]] {
        // A DMA controller holding the bus drives R/W itself: the processor's cycle is not seen.
        const bool onBus = address <= 0x0001 || !processorOffBus;
        // onBus is taken before this call because the store may start the REU's transfer and
        // change processorOffBus; the cycle that started it still counts.
        writeAccess(address, value);
        if (onBus && cartridge != nullptr) cartridge->writeCycle();
        return;
    }
    writeAccess(address, value);
}

// The DMA controller drives R/W low for its writes as the processor does, so a freezer counting
// write cycles counts them too.
void Memory::dmaWrite(uint16_t address, uint8_t value) {
    // Tested once ahead of the store, so the two video hooks run as a pair or not at all.
    const bool seen = seenByVideo(address);
    if (seen) [[unlikely]] vic->beforeRamWrite();
    dmaStore(address, value);
    if (seen) [[unlikely]] vic->afterRamWrite(address);
    if (countsWriteCycles && cartridge != nullptr) [[unlikely]] cartridge->writeCycle();
}

void Memory::writePort(uint16_t address, uint8_t value) {
    const bool direction = address == 0x0000;
    // The port takes the value first, and only the effective result goes on to the motor and the
    // PLA. writeAccess has already dealt with the RAM cell underneath.
    port.write(direction, value, now());
    const uint8_t effective = port.effective();
    const MemoryTraceLines trace(*this);
    trace.portWrite(direction, value, effective);
    writeProcessorPort(effective);
    if (trace.logging()) {
        trace.log(std::string(direction ? "Updated DDR to value: " : "Updated MCR to value: ") + std::to_string(value) +
                  " computed effective: " + std::to_string(effective));
    }
}

void Memory::resetProcessorPort() {
    port.reset(now());
    // Passes the reset value on, so that the motor and the PLA latch agree with the port again.
    writeProcessorPort(port.effective());
}

void Memory::writeProcessorPort(uint32_t effective) {
    MemoryTraceLines(*this).portEffect(effective);
    if (cassette) {
        // Bit 5 is active low for the motor: $37 has it set and stops the tape, $17 has it clear
        // and starts it. Both give the PLA latch 7.
        if (effective & 0x20) {
            cassette->motorRunning = false;
        } else {
            cassette->motorOn();
        }
    }
    if (pla) {
        pla->setLatch(static_cast<uint8_t>(effective & 7));
    }
}

// ---- region access shared by the processor and DMA paths ---------------------------------------

uint8_t Memory::fetch(const std::vector<uint8_t>& buffer, size_t offset, Path path, const char* message) const {
    // The offset is unsigned, so one comparison covers every bad index, including any read from an
    // empty buffer.
    if (offset < buffer.size()) {
        return buffer[offset];
    }
    if (path == Path::Processor) {
        throw std::runtime_error(message);
    }
    return lastBusValue;  // the DMA path never throws: an impossible index floats like an open bus
}

void Memory::store(std::vector<uint8_t>& buffer, size_t offset, uint8_t value, Path path) {
    if (offset < buffer.size()) {
        // Past the end, a DMA store is dropped without a word, while a processor store throws.
        buffer[offset] = value;
    } else if (path == Path::Processor) {
        throw std::runtime_error("Error: Attempt to write past end of memory!");
    }
}

uint8_t Memory::readRegion(uint16_t address, PlaResolution where, Path path) {
    const uint16_t offset = where.offset;
    switch (where.region) {
        case PlaRegion::Ram:
            return fetch(ram, offset, path, "Error: Attempt to read past end of RAM");
        case PlaRegion::KernalRom:
            return fetch(kernalRom, offset, path, "Error: Attempt to read past end of KERNAL ROM");
        case PlaRegion::BasicRom:
            return fetch(basicRom, offset, path, "Error: Attempt to read past end of BASIC ROM");
        case PlaRegion::CharRom:
            return fetch(charRom, offset, path, "Error: Attempt to read past end of CHARACTER ROM");
        case PlaRegion::CartridgeLo:
            // Cartridge RAM switched into the window wins over the mapper's read hook, and both
            // win over the ROM buffer. The RAM takes the offset within the window, the mapper the
            // full address. The two ROMH cases below keep the same order.
            if (windows().ramIn(cartRamAtRoml)) {
                return lowByte(cartridge->readRamWindow(offset));
            }
            if (windows().mapperReadsRom(address)) {
                return lowByte(cartridge->readIO(address));
            }
            return fetch(cartLo, offset, path, "Error: Attempt to read past end of cartridge lo RAM");
        case PlaRegion::CartridgeHi:
            if (windows().ramIn(cartRamAtRomh)) {
                return lowByte(cartridge->readRamWindow(offset));
            }
            if (windows().mapperReadsRom(address)) {
                return lowByte(cartridge->readIO(address));
            }
            return fetch(cartHi, offset, path, "Error: Attempt to read past end of cartridge hi RAM");
        case PlaRegion::CartridgeHiE000:
            if (windows().ramIn(cartRamAtRomh)) {
                return lowByte(cartridge->readRamWindow(offset));
            }
            if (windows().mapperReadsRom(address)) {
                return lowByte(cartridge->readIO(address));
            }
            return fetch(cartHiE000, offset, path, "Error: Attempt to read past end of cartridge hi e000 ROM");
        case PlaRegion::Io:
            if (isColorRam(address)) {
                // Colour RAM is four bits wide, so the upper nibble reads as ones: a stored 6
                // comes back as $F6. The index counts from $D800, making $D801 cell 1.
                return static_cast<uint8_t>(fetch(colorRam, address - 0xD800u, path, "Error: Attempt to read past end of RAM") | 0xF0);
            }
            // A DMA read becomes a quiet one here, which spares the REU's registers the side
            // effects.
            return lowByte(io.read(address, path == Path::Dma));
        default:
            if (path == Path::Processor && MemoryTraceLines(*this).logging()) {
                MemoryTraceLines(*this).log("Attempt to read from unmapped address: " + std::to_string(address));
            }
            // Memory::read leaves lastBusValue alone for an unmapped region, so this value does
            // not become the last one driven.
            return io.openBus();
    }
}

bool Memory::writeRegion(uint16_t address, PlaResolution where, uint8_t value, Path path) {
    const uint16_t offset = where.offset;
    switch (where.region) {
        // The store uses the full address because offset counts from the start of the ROM's own
        // buffer.
        case PlaRegion::Ram:
        case PlaRegion::KernalRom:
        case PlaRegion::BasicRom:
        case PlaRegion::CharRom:
            // ROMs are read-only: the byte lands in the RAM underneath.
            store(ram, address, value, path);
            return true;
        case PlaRegion::CartridgeLo:
        case PlaRegion::CartridgeHi:
        case PlaRegion::CartridgeHiE000: {
            // In Ultimax mode ROML ($8000) and ROMH ($E000) are selected for the write and internal
            // RAM is not; in 8K and 16K the write goes to the RAM and the cartridge sees no select.
            const bool ultimax = pla && pla->exrom && !pla->game;
            const bool ramFlag = where.region == PlaRegion::CartridgeLo ? cartRamAtRoml : cartRamAtRomh;
            // With cartRamAtRomhAlone set, a ROMH write that reaches cartridge RAM must not also
            // change the internal RAM. For example, a 16K-mode write to $A000 then lands only in
            // the cartridge. ROML is never kept out this way.
            const bool keptOut = cartRamAtRomhAlone && where.region != PlaRegion::CartridgeLo && windows().ramIn(ramFlag);
            if (!ultimax && !keptOut) store(ram, address, value, path);
            // This test and the next are independent of the store above: in 8K mode one write can
            // land in both internal and cartridge RAM.
            if (windows().ramIn(ramFlag)) {
                cartridge->writeRamWindow(offset, value);
            }
            if (romWriteSelected(pla, where.region) && windows().mapperWritesRom(address)) {
                cartridge->writeIO(address, value);
            }
            return true;
        }
        case PlaRegion::Io:
            if (isColorRam(address)) {
                // Only the low nibble is kept, so $1E is stored as $0E. Returning false makes
                // writeAccess finish early, without afterRamWrite, the cartridge's look at the
                // write or the watch test.
                store(colorRam, address - 0xD800u, value & 0x0F, path);
                if (vic != nullptr) vic->afterColourWrite(address);
                return false;
            }
            io.write(address, value);
            return true;
        default:
            if (path == Path::Processor && MemoryTraceLines(*this).logging()) {
                MemoryTraceLines(*this).log("Attempt to write to unmapped address: " + std::to_string(address));
            }
            // True even though nothing was stored, so a write watch on an unmapped address still
            // fires.
            return true;
    }
}

// ---- side doors ---------------------------------------------------------------------------------

uint8_t Memory::vicRead(uint16_t address, uint16_t line) const {
    uint16_t base = 0;
    // The bank is looked up per raster line; without a VIC, or for a line outside its range, the
    // base stays 0.
    if (vic && line < vic->bus.lines()) base = vic->bus.lineBank(line);
    return vicView.read(address, base);
}

void Memory::writeCartridgeRom(uint16_t offset, uint8_t value, int window) {
    // An offset past the buffer's end throws, while an unknown window number is only logged and
    // its byte dropped.
    switch (window) {
        case 0: checkedWrite(cartLo, offset, value, "Error: Attempt to write past end of cartridge lo size"); break;
        case 1: checkedWrite(cartHi, offset, value, "Error: Attempt to write past end of cartridge hi size"); break;
        case 2:
            checkedWrite(cartHiE000, offset, value, "Error: Attempt to write past end of cartridge hi e000 size");
            break;
        default:
            MemoryTraceLines(*this).log("Attempt to write to unknown cartridge vector");
            break;
    }
}

void Memory::pokeRam(uint16_t address, uint8_t value) {
    // Must come before the $D000-$DFFF test, which includes this range; IOArea has no colour RAM
    // and would not store the byte.
    if (isColorRam(address)) {
        store(colorRam, address - 0xD800u, value & 0x0F, Path::Dma);
    } else if (address >= 0xD000 && address <= 0xDFFF) {
        io.write(address, value);
        // A register store may start the REU's transfer, which takes the bus from the processor.
        invalidateFastPages();
    } else {
        store(ram, address, value, Path::Dma);
    }
    lastBusValue = value;
    // The watch is tested after the store, so a monitor that breaks here finds the new byte in
    // place.
    if (monitor && monitor->checkWriteWatch(address, value)) {
        monitor->requestBreak();
    }
}

void Memory::storeRam(uint16_t address, uint8_t value) {
    // No address is special here: $D020 changes the RAM cell and leaves the VIC's border register
    // as it was.
    store(ram, address, value, Path::Dma);
    lastBusValue = value;
    if (monitor && monitor->checkWriteWatch(address, value)) {
        monitor->requestBreak();
    }
}

uint16_t Memory::read16(uint16_t address) {
    // Both halves are full processor reads with their side effects, low byte first. The cast wraps
    // the second address, so a word at $FFFF takes its high byte from $0000; bytes $34 and $12
    // give $1234.
    const uint8_t low = read(address);
    const uint8_t high = read(static_cast<uint16_t>(address + 1));
    return static_cast<uint16_t>(low | high << 8);
}

void Memory::write16(uint16_t address, uint16_t value) {
    // Low byte first, as two separate write cycles: $1234 puts $34 at address and $12 at the next,
    // wrapping from $FFFF to $0000.
    write(address, static_cast<uint8_t>(value & 0xFF));
    write(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}

// ---- ROM loading and save state -----------------------------------------------------------------

bool Memory::loadRoms(const std::string& basicPath, const std::string& kernalPath, const std::string& charPath) {
    const bool ok = MemoryStorage::loadRoms(basicPath, kernalPath, charPath);
    if (!ok) MemoryTraceLines(*this).log(refusal());
    // Done after a refusal as well, so no page derived before the call outlives it.
    invalidateFastPages();
    return ok;
}

void Memory::saveState(StateWriter& writer) const { MemoryStateFormat::save(*this, writer); }

bool Memory::loadState(const ChunkHeader& header, StateReader& reader) {
    return MemoryStateFormat::load(*this, header, reader);
}
