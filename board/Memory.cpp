#include "board/Memory.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "board/BusObserver.h"
#include "board/CIA1.h"
#include "board/CIA2.h"
#include "board/Cassette.h"
#include "board/ResultPortListener.h"
#include "cartridge/Cartridge.h"
#include "cartridge/REU.h"
#include "cpu/CPU.h"
#include "diagnostics/Logger.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "diagnostics/TraceManager.h"
#include "sound/SID.h"
#include "video/Vic.h"

namespace {

constexpr uint32_t stateVersion = 2;  // 2: the port's remembered levels appended

std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value & 0xFFFFu);
    return text;
}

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

uint8_t lowByte(int value) {
    return static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

// Whether a write in a cartridge ROM region selects the cartridge: a bus rule, defined beside the
// processor's accesses (MemoryBusAccess.cpp), which the earlier revision swaps for its own.
bool romWriteSelected(const PLA* pla, PlaRegion region);

Memory::Memory()
    : ram(ramSize, 0),
      basicRom(basicRomSize, 0),
      kernalRom(kernalRomSize, 0),
      charRom(charRomSize, 0),
      colorRam(colorRamSize, 0) {
    vicView = VicMemoryView{&ram, &charRom, &cartHiE000, &colorRam, &ultimaxVideo, &lastBusValue};
    directBuffers[static_cast<uint8_t>(PlaRegion::Ram)] = &ram;
    directBuffers[static_cast<uint8_t>(PlaRegion::KernalRom)] = &kernalRom;
    directBuffers[static_cast<uint8_t>(PlaRegion::BasicRom)] = &basicRom;
    directBuffers[static_cast<uint8_t>(PlaRegion::CharRom)] = &charRom;
    directBuffers[static_cast<uint8_t>(PlaRegion::CartridgeLo)] = &cartLo;
    directBuffers[static_cast<uint8_t>(PlaRegion::CartridgeHi)] = &cartHi;
    directBuffers[static_cast<uint8_t>(PlaRegion::CartridgeHiE000)] = &cartHiE000;
    fastPageTables = std::make_shared<FastPageTables>();
    fastPages = fastPageTables.get();
    vicView.writeWatch = &fastPageTables->writeWatch;
    dataBus = &lastBusValue;
    writeProcessorPort(effectivePortValue(portLatch, portDirection));
}

Memory::~Memory() = default;

// ---- helpers ------------------------------------------------------------------------------------

void Memory::log(std::string_view message) const {
    if (logging()) {
        logger->log(LogLevel::INFO, message);
    }
}

bool Memory::memTraced(uint64_t details) const {
    return traceManager != nullptr && traceManager->isMemEnabled(details);
}

TraceTimestamp Memory::stamp() const {
    TraceTimestamp t;
    t.cycles = cpu ? cpu->totalCycles : 0;
    if (vic) {
        t.rasterLine = vic->rasterLine;
        t.rasterDot = static_cast<uint16_t>(vic->rasterCycle * 8);
    }
    return t;
}

void Memory::traceCpuAccess(bool isWrite, uint16_t address, uint8_t value) {
    if (!memTraced(traceBit(TraceDetail::MemCpu)) || !traceManager->isAddressTraced(address)) {
        return;
    }
    const uint16_t pc = cpu ? cpu->pc : 0;
    if (isWrite) {
        traceManager->traceMemWrite(address, value, pc, stamp());
    } else {
        traceManager->traceMemRead(address, value, pc, stamp());
    }
}

void Memory::traceIo(const char* kind, const char* chip, uint16_t reg, uint16_t address, const uint8_t* value) {
    if (!memTraced(traceBit(TraceDetail::MemIo))) {
        return;
    }
    std::string line = std::string("[MEM:IO] ") + kind + " " + chip + " $" + hex(reg, 4) + " via $" + hex(address, 4);
    if (value) {
        line += " value=$" + hex(*value, 2);
    }
    traceManager->traceStamped(line, stamp());
}

void Memory::refreshCartridgeView() {
    ultimaxVideo = cartridgeAttached && cartridge && cartridge->exromLine && !cartridge->gameLine;
    invalidateFastPages();
}

// ---- fast pages ---------------------------------------------------------------------------------

void Memory::deriveFastPages() {
    FastPageTables& tables = *fastPageTables;
    tables.reads.fill(nullptr);
    tables.writes.fill(nullptr);
    tables.stale = false;
    fastPagesOffBus = processorOffBus;
    // Whoever can change a page's meaning without an access through here learns where to say so.
    if (pla != nullptr && pla->fastPages != fastPageTables) pla->fastPages = fastPageTables;
    if (monitor != nullptr && monitor->fastPages != fastPageTables) monitor->fastPages = fastPageTables;
    traceSwitch = traceManager != nullptr ? &traceManager->enabled : &switchOff;
    // A cartridge's lines, windows, RAM switches and claims change with its mapper's state: all slow.
    if (pla == nullptr || cartridgeAttached || pla->cartridgeAttached || countsWriteCycles) return;
    const uint8_t mode = static_cast<uint8_t>(0x18 | (pla->latch & 0x07));
    for (unsigned base = 0; base < 0x10000; base += 0x1000) {
        mapFastPages(PLA::regionIn(mode, static_cast<uint16_t>(base)), static_cast<uint16_t>(base));
    }
}

void Memory::mapFastPages(PlaRegion region, uint16_t base) {
    const std::vector<uint8_t>* buffer = nullptr;
    switch (region) {
        case PlaRegion::Ram: buffer = &ram; break;
        case PlaRegion::KernalRom: buffer = &kernalRom; break;
        case PlaRegion::BasicRom: buffer = &basicRom; break;
        case PlaRegion::CharRom: buffer = &charRom; break;
        default: return;  // I/O and unmapped answer through the call
    }
    FastPageTables& tables = *fastPageTables;
    const uint16_t offset = PLA::offsetFor(region, base);
    for (unsigned page = 0; page < 16; ++page) {
        const uint16_t address = static_cast<uint16_t>(base + page * 0x100);
        const size_t at = offset + page * 0x100u;
        const uint8_t index = static_cast<uint8_t>(address >> 8);
        const bool readWatched = monitor != nullptr && monitor->readWatchedPage(index);
        const bool writeWatched = monitor != nullptr && monitor->writeWatchedPage(index);
        if (!readWatched && at + 0x100 <= buffer->size()) tables.reads[index] = buffer->data() + at;
        // Under a ROM the write lands in the RAM beneath. $FF00 may start an armed REU's transfer.
        const bool reuTrigger = index == 0xFF && reu != nullptr;
        if (!writeWatched && !reuTrigger && !processorOffBus) tables.writes[index] = ram.data() + address;
    }
}

bool Memory::mapperWritesRom(uint16_t address) const {
    return cartridgeAttached && cartridge && cartridge->mapper && cartridge->mapper->handlesRomWrite(address);
}

bool Memory::reuEnabled() const {
    return reu && reu->model != 0 && !reu->ram.empty();
}

bool Memory::reuAnswers(uint16_t address) const {
    return address >= 0xDF00 && address <= 0xDFFF && reuEnabled() && !reu->transferring();
}

// ---- processor port -----------------------------------------------------------------------------

uint8_t Memory::portReadValue() {
    constexpr uint8_t kFloatingBits = 0xC8;  // 3, 6, 7: nothing holds them when released
    const uint32_t now = cpu != nullptr ? cpu->totalCycles : 0;
    for (int bit : {3, 6, 7}) {
        const uint8_t mask = static_cast<uint8_t>(1u << bit);
        if ((portCharge & mask) && !(portDirection & mask) && now - portChargedAt[bit] >= portFadeCycles) {
            portCharge = static_cast<uint8_t>(portCharge & ~mask);
        }
    }
    uint8_t inputs = 0x17;  // bits 0-2 and 4 pulled up, bit 5 drawn low
    if (cassetteSense) inputs = static_cast<uint8_t>(inputs & ~0x10);
    inputs = static_cast<uint8_t>(inputs | (portCharge & kFloatingBits));
    return static_cast<uint8_t>((portLatch & portDirection) | (inputs & ~portDirection));
}

uint8_t Memory::readPort(uint16_t address, bool traced) {
    if (address == 0x0000) {
        if (traced && memTraced(traceBit(TraceDetail::MemPort))) {
            traceManager->traceStamped("[MEM:PORT] read $0000 DDR=$" + hex(portDirection, 2), stamp());
        }
        return portDirection;
    }
    const uint8_t value = portReadValue();
    if (traced && memTraced(traceBit(TraceDetail::MemPort))) {
        traceManager->traceStamped("[MEM:PORT] read $0001 value=$" + hex(value, 2) + " DDR=$" +
                                       hex(portDirection, 2) + " latch=$" + hex(portLatch, 2) +
                                       " sense=" + (cassetteSense ? "L" : "H"),
                                   stamp());
    }
    return value;
}

// A write cycle, counted for a freezer waiting for the interrupt's pushes. The access itself is
// the bus side's (writeAccess).
void Memory::write(uint16_t address, uint8_t value) {
    if (countsWriteCycles) [[unlikely]] {
        // A DMA controller holding the bus drives R/W itself: the processor's cycle is not seen.
        const bool onBus = address <= 0x0001 || !processorOffBus;
        writeAccess(address, value);
        if (onBus && cartridge != nullptr) cartridge->writeCycle();
        return;
    }
    writeAccess(address, value);
}

// The DMA controller drives R/W low for its writes as the processor does, so a freezer counting
// write cycles counts them too.
void Memory::dmaWrite(uint16_t address, uint8_t value) {
    const bool seen = seenByVideo(address);
    if (seen) [[unlikely]] vic->beforeRamWrite();
    dmaStore(address, value);
    if (seen) [[unlikely]] vic->afterRamWrite(address);
    if (countsWriteCycles && cartridge != nullptr) [[unlikely]] cartridge->writeCycle();
}

// Where nothing answers a read, the data lines still hold what the video chip fetched in phi1.
uint8_t Memory::openBus() const { return vic ? vic->phi1Data() : lastBusValue; }

uint8_t Memory::portWriteRamValue() const { return vic ? vic->busValue : lastBusValue; }

void Memory::writePort(uint16_t address, uint8_t value, bool traced) {
    const bool direction = address == 0x0000;
    const uint8_t drivenBefore = portDirection;
    if (direction) {
        portDirection = value;
    } else {
        portLatch = value;
    }
    chargePort(static_cast<uint8_t>(drivenBefore | portDirection));
    const uint8_t effective = effectivePortValue(portLatch, portDirection);
    if (traced && memTraced(traceBit(TraceDetail::MemPort))) {
        const std::string line = direction
            ? "[MEM:PORT] write $0000 DDR=$" + hex(value, 2) + " effective=$" + hex(effective, 2)
            : "[MEM:PORT] write $0001 latch=$" + hex(value, 2) + " effective=$" + hex(effective, 2);
        traceManager->traceStamped(line, stamp());
    }
    writeProcessorPort(effective);
    if (traced && logging()) {
        log(std::string(direction ? "Updated DDR to value: " : "Updated MCR to value: ") + std::to_string(value) +
            " computed effective: " + std::to_string(effective));
    }
}

void Memory::resetProcessorPort() {
    chargePort(portDirection);
    portDirection = 0;
    portLatch = 0;
    writeProcessorPort(effectivePortValue(portLatch, portDirection));
}

// Bits 3, 6 and 7 driven by this write (outputs before or after it) take the latch level as their
// charge, which fades from now on once they are inputs.
void Memory::chargePort(uint8_t driven) {
    const uint8_t charged = driven & 0xC8;
    if (charged == 0) return;
    portCharge = static_cast<uint8_t>((portCharge & ~charged) | (portLatch & charged));
    const uint32_t now = cpu != nullptr ? cpu->totalCycles : 0;
    for (int bit : {3, 6, 7}) {
        if (charged & (1u << bit)) portChargedAt[bit] = now;
    }
}

void Memory::writeProcessorPort(uint32_t effective) {
    if (memTraced(traceBit(TraceDetail::MemPort))) {
        traceManager->traceStamped("[MEM:PORT] sidefx effective=$" + hex(effective & 0xFF, 2) + " motor=" +
                                       ((effective & 0x20) ? "OFF" : "ON") + " pla=$" + hex(effective & 7, 2),
                                   stamp());
    }
    if (cassette) {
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
            if (cartridgeRamIn(cartRamAtRoml)) {
                return lowByte(cartridge->readRamWindow(offset));
            }
            if (mapperReadsRom(address)) {
                return lowByte(cartridge->readIO(address));
            }
            return fetch(cartLo, offset, path, "Error: Attempt to read past end of cartridge lo RAM");
        case PlaRegion::CartridgeHi:
            if (cartridgeRamIn(cartRamAtRomh)) {
                return lowByte(cartridge->readRamWindow(offset));
            }
            if (mapperReadsRom(address)) {
                return lowByte(cartridge->readIO(address));
            }
            return fetch(cartHi, offset, path, "Error: Attempt to read past end of cartridge hi RAM");
        case PlaRegion::CartridgeHiE000:
            if (cartridgeRamIn(cartRamAtRomh)) {
                return lowByte(cartridge->readRamWindow(offset));
            }
            if (mapperReadsRom(address)) {
                return lowByte(cartridge->readIO(address));
            }
            return fetch(cartHiE000, offset, path, "Error: Attempt to read past end of cartridge hi e000 ROM");
        case PlaRegion::Io:
            if (isColorRam(address)) {
                return static_cast<uint8_t>(fetch(colorRam, address - 0xD800u, path, "Error: Attempt to read past end of RAM") | 0xF0);
            }
            return lowByte(readIO(address, path));
        default:
            if (path == Path::Processor && logging()) {
                log("Attempt to read from unmapped address: " + std::to_string(address));
            }
            return openBus();
    }
}

bool Memory::writeRegion(uint16_t address, PlaResolution where, uint8_t value, Path path) {
    const uint16_t offset = where.offset;
    switch (where.region) {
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
            const bool keptOut = cartRamAtRomhAlone && where.region != PlaRegion::CartridgeLo && cartridgeRamIn(ramFlag);
            if (!ultimax && !keptOut) store(ram, address, value, path);
            if (cartridgeRamIn(ramFlag)) {
                cartridge->writeRamWindow(offset, value);
            }
            if (romWriteSelected(pla, where.region) && mapperWritesRom(address)) {
                cartridge->writeIO(address, value);
            }
            return true;
        }
        case PlaRegion::Io:
            if (isColorRam(address)) {
                store(colorRam, address - 0xD800u, value & 0x0F, path);
                if (vic != nullptr) vic->afterColourWrite(address);
                return false;
            }
            writeIO(address, value);
            return true;
        default:
            if (path == Path::Processor && logging()) {
                log("Attempt to write to unmapped address: " + std::to_string(address));
            }
            return true;
    }
}

// ---- I/O dispatch -------------------------------------------------------------------------------

int Memory::readIO(uint16_t address, Path path) {
    if (address >= 0xD000 && address <= 0xD3FF) {
        const uint16_t reg = 0xD000 | (address & 0x3F);
        traceIo("read", "VIC", reg, address, nullptr);
        return vic ? vic->readRegister(reg) : lastBusValue;
    }
    if (address >= 0xD400 && address <= 0xD7FF) {
        const uint16_t reg = 0xD400 | (address & 0x1F);
        traceIo("read", "SID", reg, address, nullptr);
        return sid ? sid->readRegister(reg) : lastBusValue;
    }
    if (address >= 0xDC00 && address <= 0xDCFF) {
        const uint16_t reg = 0xDC00 | (address & 0x0F);
        traceIo("read", "CIA1", reg, address, nullptr);
        return cia1 ? cia1->readRegister(reg) : lastBusValue;
    }
    if (address >= 0xDD00 && address <= 0xDDFF) {
        const uint16_t reg = 0xDD00 | (address & 0x0F);
        traceIo("read", "CIA2", reg, address, nullptr);
        return cia2 ? cia2->readRegister(reg) : lastBusValue;
    }
    if (address >= 0xDE00) {
        if (reuAnswers(address)) {
            return path == Path::Processor ? reu->readRegister(address) : reu->peekRegister(address);
        }
        if (cartridgeAttached && cartridge) {
            return cartridge->readIO(address);
        }
    }
    return openBus();
}

void Memory::writeIO(uint16_t address, uint8_t value) {
    if (address >= 0xD000 && address <= 0xD3FF) {
        const uint16_t reg = 0xD000 | (address & 0x3F);
        traceIo("write", "VIC", reg, address, &value);
        if (vic) {
            vic->writeRegister(reg, value);
        }
        return;
    }
    if (address >= 0xD400 && address <= 0xD7FF) {
        const uint16_t reg = 0xD400 | (address & 0x1F);
        traceIo("write", "SID", reg, address, &value);
        if (sid) {
            sid->writeRegister(reg, value);
        }
        if (address == ResultPortListener::kAddress && resultPort) {
            resultPort->resultWritten(value);
        }
        return;
    }
    if (address >= 0xDC00 && address <= 0xDCFF) {
        const uint16_t reg = 0xDC00 | (address & 0x0F);
        traceIo("write", "CIA1", reg, address, &value);
        if (cia1) {
            cia1->writeRegister(reg, value);
        }
        return;
    }
    if (address >= 0xDD00 && address <= 0xDDFF) {
        const uint16_t reg = 0xDD00 | (address & 0x0F);
        traceIo("write", "CIA2", reg, address, &value);
        if (cia2) {
            cia2->writeRegister(reg, value);
        }
        return;
    }
    if (address >= 0xDE00) {
        if (reuAnswers(address)) {
            reu->writeRegister(address, value);
        } else if (cartridgeAttached && cartridge) {
            cartridge->writeIO(address, value);
        }
        return;
    }
    if (logging()) {
        log("Unknown I/O write at address: " + std::to_string(address));
    }
}

// ---- side doors ---------------------------------------------------------------------------------

uint8_t Memory::vicRead(uint16_t address, uint16_t line) const {
    uint16_t base = 0;
    if (vic && line < vic->bus.lines()) base = vic->bus.lineBank(line);
    return vicReadInBank(address, base);
}

void Memory::writeCartridgeRom(uint16_t offset, uint8_t value, int window) {
    switch (window) {
        case 0: checkedWrite(cartLo, offset, value, "Error: Attempt to write past end of cartridge lo size"); break;
        case 1: checkedWrite(cartHi, offset, value, "Error: Attempt to write past end of cartridge hi size"); break;
        case 2:
            checkedWrite(cartHiE000, offset, value, "Error: Attempt to write past end of cartridge hi e000 size");
            break;
        default:
            log("Attempt to write to unknown cartridge vector");
            break;
    }
}

void Memory::pokeRam(uint16_t address, uint8_t value) {
    if (isColorRam(address)) {
        store(colorRam, address - 0xD800u, value & 0x0F, Path::Dma);
    } else if (address >= 0xD000 && address <= 0xDFFF) {
        writeIO(address, value);
        // A register store may start the REU's transfer, which takes the bus from the processor.
        invalidateFastPages();
    } else {
        store(ram, address, value, Path::Dma);
    }
    lastBusValue = value;
    if (monitor && monitor->checkWriteWatch(address, value)) {
        monitor->requestBreak();
    }
}

void Memory::storeRam(uint16_t address, uint8_t value) {
    store(ram, address, value, Path::Dma);
    lastBusValue = value;
    if (monitor && monitor->checkWriteWatch(address, value)) {
        monitor->requestBreak();
    }
}

uint16_t Memory::read16(uint16_t address) {
    const uint8_t low = read(address);
    const uint8_t high = read(static_cast<uint16_t>(address + 1));
    return static_cast<uint16_t>(low | high << 8);
}

void Memory::write16(uint16_t address, uint16_t value) {
    write(address, static_cast<uint8_t>(value & 0xFF));
    write(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}

// ---- ROM loading --------------------------------------------------------------------------------

bool Memory::loadRoms(const std::string& basicPath, const std::string& kernalPath, const std::string& charPath) {
    romProblem_.clear();
    // Power-on RAM: two bytes $00, four $FF, two $00, repeated, and inverted in every other 16 KB
    // ($4000-$7FFF, $C000-$FFFF): the pattern a C64C with 41464 DRAMs shows, one that the programs
    // probing uninitialised memory all accept. The RAM under the I/O area holds it too, so $D011
    // and $D012 read there with the I/O switched out give $FF and $00.
    for (size_t address = 0; address < ram.size(); ++address) {
        const bool high = (((address + 2) >> 2) & 1) != 0;
        const bool inverted = (address & 0x4000) != 0;
        ram[address] = high != inverted ? 0xFF : 0x00;
    }
    return loadRomFile(basicPath, basicRom, basicRomSize, "BASIC") &&
           loadRomFile(kernalPath, kernalRom, kernalRomSize, "Kernal") &&
           loadRomFile(charPath, charRom, charRomSize, "CHAR");
}

bool Memory::loadRomFile(const std::string& path, std::vector<uint8_t>& buffer, size_t size, const std::string& name) {
    const auto refuse = [this, &path](const std::string& message) {
        log(message);
        romProblem_ = message;
        if (romProblem_.find(path) == std::string::npos) romProblem_ += " (" + path + ")";
        return false;
    };
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file.is_open()) return refuse("Unable to open " + name + " ROM file: " + path);
    const std::streamoff length = file.tellg();
    if (length < 0) return refuse("Error: Failed to read " + name + " ROM file: " + path);
    if (static_cast<uint64_t>(length) != size) {
        return refuse("Error: " + name + " ROM file is not correct size! Expected " + std::to_string(size) +
                      " bytes, got " + std::to_string(length) + " bytes.");
    }
    // Read into a scratch buffer so a failing read leaves the previous image in place.
    std::vector<uint8_t> image(size);
    file.seekg(0, std::ios::beg);
    file.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(size));
    if (!file) return refuse("Error: Failed to read " + name + " ROM file: " + path);
    // Copy without resizing: the ROM buffers keep their fixed lengths whatever the caller passed.
    std::copy_n(image.begin(), std::min(image.size(), buffer.size()), buffer.begin());
    invalidateFastPages();
    return true;
}

// ---- save state ---------------------------------------------------------------------------------

void Memory::saveState(StateWriter& writer) const {
    writer.beginChunk("MEM0");
    writer.writeU32(stateVersion);
    writer.writeByteVector(ram);
    writer.writeByteVector(colorRam);
    writer.writeU8(portDirection);
    writer.writeU8(portLatch);
    writer.writeU8(lastBusValue);
    writer.writeBool(cartridgeAttached);
    writer.writeByteVector(cartLo);
    writer.writeByteVector(cartHi);
    writer.writeByteVector(cartHiE000);
    writer.writeU8(portCharge);
    for (int bit : {3, 6, 7}) writer.writeU32(portChargedAt[bit]);
    writer.endChunk();
}

bool Memory::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!header.tagIs("MEM0")) {
        return false;
    }
    reader.enterChunk(header);
    // Everything is staged first: a chunk that fails anywhere (short, wrong version, a vector of the
    // wrong length) changes nothing, and the buffers never lose their fixed lengths.
    uint32_t version = 0;
    std::vector<uint8_t> newRam, newColor, newLo, newHi, newHiE000;
    uint8_t direction = 0, latch = 0, busValue = 0;
    bool attached = false;
    uint8_t charge = 0;
    std::array<uint32_t, 8> chargedAt{};
    const bool ok = reader.readU32(version) && (version == 1 || version == stateVersion) &&
                    reader.readByteVector(newRam) &&
                    newRam.size() == ramSize && reader.readByteVector(newColor) &&
                    newColor.size() == colorRamSize && reader.readU8(direction) && reader.readU8(latch) &&
                    reader.readU8(busValue) && reader.readBool(attached) && reader.readByteVector(newLo) &&
                    newLo.size() == cartWindowSize && reader.readByteVector(newHi) &&
                    newHi.size() == cartWindowSize && reader.readByteVector(newHiE000) &&
                    newHiE000.size() == cartWindowSize &&
                    (version < 2 || (reader.readU8(charge) && reader.readU32(chargedAt[3]) &&
                                     reader.readU32(chargedAt[6]) && reader.readU32(chargedAt[7])));
    if (ok) {
        ram.swap(newRam);
        colorRam.swap(newColor);
        portDirection = direction;
        portLatch = latch;
        lastBusValue = busValue;
        setCartridgeAttached(attached);
        cartLo.swap(newLo);
        cartHi.swap(newHi);
        cartHiE000.swap(newHiE000);
        if (version < 2) {
            // An older chunk has no remembered levels: the outputs' levels, charged now.
            portCharge = 0;
            portChargedAt = {};
            chargePort(portDirection);
        } else {
            portCharge = charge & 0xC8;
            portChargedAt = chargedAt;
        }
        writeProcessorPort(effectivePortValue(portLatch, portDirection));
        // The buffers were swapped for the loaded ones.
        invalidateFastPages();
    }
    reader.leaveChunk(header);
    return ok;
}
