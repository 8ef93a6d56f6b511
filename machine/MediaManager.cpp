#include "machine/MediaManager.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "board/Cassette.h"
#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/REU.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/Drive.h"

MediaManager::MediaManager(MachineComponents* componentSet, DriveSlots* driveSlots, Computer* owner, IECBUS* bus,
                           Memory* mem, PLA* plaIn, REU* reuIn, CPU* cpuIn, Vic* vicIn, TraceManager* tracer,
                           Cassette* deck, Logger* log, std::string lo1541, std::string hi1541, std::string rom1571,
                           std::string rom1581, std::function<void()> busReset, std::function<void()> machineReset)
    : components(componentSet),
      drives(driveSlots),
      computer(owner),
      iecBus(bus),
      memory(mem),
      pla(plaIn),
      reu(reuIn),
      cpu(cpuIn),
      vic(vicIn),
      traceManager(tracer),
      cassette(deck),
      logger(log),
      drive1541LoRom(std::move(lo1541)),
      drive1541HiRom(std::move(hi1541)),
      drive1571Rom(std::move(rom1571)),
      drive1581Rom(std::move(rom1581)),
      requestBusReset(std::move(busReset)),
      resetMachineCallback(std::move(machineReset)) {}

MediaManager::~MediaManager() = default;

void MediaManager::attachCartridge() {
    if (cartridgePath.empty()) return;
    // Cartridge images have no loader yet: the request is kept on record only.
    std::cerr << "Cartridge images are not supported yet: " << cartridgePath << "\n";
    cartridgeAttached = false;
}

void MediaManager::detachCartridge() {
    if (!cartridgeAttached) return;
    cartridgeAttached = false;
    cartridgePath.clear();
    if (memory) memory->cartridgeAttached = false;
    if (pla) pla->cartridgeAttached = false;
    if (resetMachineCallback) resetMachineCallback();
}

void MediaManager::insertTape() {
    if (tapePath.empty() || cassette == nullptr) return;
    tapeAttached = true;
    if (!cassette->loadTape(tapePath, videoMode)) tapeAttached = false;
}

void MediaManager::loadT64() {
    if (tapePath.empty() || cassette == nullptr) return;
    tapeAttached = true;
    if (!cassette->loadTape(tapePath, videoMode)) {
        tapeAttached = false;
        return;
    }
    if (cassette->tapeImageKind() != TapeImageKind::T64) return;
    if (!cassette->loadProgramToMemory().ok) return;
    startBasicProgram();
}

void MediaManager::reopenTape() {
    if (!tapeAttached || tapePath.empty() || cassette == nullptr) return;
    cassette->stop();
    cassette->eject();
    if (!cassette->loadTape(tapePath, videoMode)) {
        tapeAttached = false;
        tapePath.clear();
    }
}

void MediaManager::tapePlay() {
    if (cassette) cassette->play();
}

void MediaManager::tapeStop() {
    if (cassette) cassette->stop();
}

void MediaManager::tapeRewind() {
    if (cassette) cassette->rewind();
}

void MediaManager::tapeEject() {
    if (cassette) {
        cassette->stop();
        cassette->eject();
    }
    tapeAttached = false;
    tapePath.clear();
}

void MediaManager::flushDrives() {
    if (drives == nullptr) return;
    for (int device = 8; device <= 11; ++device) {
        if (auto& drive = (*drives)[size_t(device)]) drive->flushDisk();
    }
}

bool MediaManager::loadProgram(bool keep) {
    keepCartridge = keep ? 1 : 0;
    programPending = false;
    programInjected = false;
    autoloadCountdown = 0;
    // Program images have no loader yet: nothing is reset and nothing will be written.
    std::cerr << "Program images are not supported yet: " << programPath << "\n";
    return false;
}

void MediaManager::loadPendingProgram(bool keep) {
    if (!programPath.empty()) loadProgram(keep);
}

void MediaManager::tickAutoload() {
    if (!programPending || programInjected) return;
    if (autoloadCountdown <= 0) {
        // Whatever happens in the load, it is not tried again on the next pass.
        programInjected = true;
        loadProgramImage();
        return;
    }
    --autoloadCountdown;
}

void MediaManager::loadProgramImage() {
    programPending = false;
    throw std::runtime_error("Program images are not supported yet: " + programPath);
}

void MediaManager::bootAttachedMedia() {
    if (cartridgeAttached && !cartridgePath.empty()) {
        attachCartridge();
        if (!cartridgeAttached) return;
    } else if (tapeAttached && !tapePath.empty()) {
        if (lowerExtension(tapePath) == ".t64")
            loadT64();
        else
            insertTape();
        return;
    }
    if (programPending && !programPath.empty()) loadProgram(cartridgeAttached);
}

std::string MediaManager::lowerExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// BASIC's pointers after a program at $0801 and "RUN" + Return in the keyboard buffer. The link walk
// stops at a zero link, a link that goes backwards or repeats, or the end of memory, so a damaged
// program cannot stall the machine.
void MediaManager::startBasicProgram() {
    if (memory == nullptr) return;
    uint32_t address = 0x0801;
    std::unordered_set<uint32_t> seen;
    while (address <= 0xFFFE) {
        const uint16_t link = static_cast<uint16_t>(memory->read(uint16_t(address)) |
                                                    (memory->read(uint16_t(address + 1)) << 8));
        if (link == 0 || link <= address || !seen.insert(link).second) break;
        address = link;
    }
    const uint32_t end = std::min<uint32_t>(address + 2, 0xFFFF);
    memory->pokeRam(0x2B, 0x01);
    memory->pokeRam(0x2C, 0x08);
    for (uint16_t pointer : {uint16_t(0x2D), uint16_t(0x2F), uint16_t(0x31)}) {
        memory->pokeRam(pointer, uint8_t(end & 0xFF));
        memory->pokeRam(uint16_t(pointer + 1), uint8_t(end >> 8));
    }
    memory->pokeRam(0xC6, 4);
    const uint8_t run[4] = {0x52, 0x55, 0x4E, 0x0D};
    for (int i = 0; i < 4; ++i) memory->pokeRam(uint16_t(0x0277 + i), run[i]);
}

void MediaManager::enableReu(uint8_t code) {
    if (code == 0) {
        disableReu();
        return;
    }
    if (reuEnabled && reuSizeCode == code) return;
    reuSizeCode = code;
    reuEnabled = true;
    if (reu) reu->setModel(code);
    if (memory) memory->reu = reu;
    if (resetMachineCallback) resetMachineCallback();
}

void MediaManager::disableReu() {
    if (!reuEnabled && reuSizeCode == 0) return;
    reuEnabled = false;
    reuSizeCode = 0;
    if (reu) reu->setModel(0);
    if (resetMachineCallback) resetMachineCallback();
}

void MediaManager::saveState(StateWriter& writer) const {
    writer.beginChunk("MED0");
    writer.writeU32(1);
    writer.writeBool(cartridgeAttached);
    writer.writeString(cartridgePath);
    writer.writeBool(tapeAttached);
    writer.writeString(tapePath);
    writer.writeBool(programPending);
    writer.writeString(programPath);
    writer.writeU32(static_cast<uint32_t>(autoloadCountdown));
    writer.writeBool(programInjected);
    writer.writeBool(!programImage.empty());
    if (!programImage.empty()) writer.writeByteVector(programImage);
    writer.writeBool(tapeAttached);
    writer.writeString(tapePath);
    writer.writeU8(8);
    writer.writeU8(11);
    for (int device = 8; device <= 11; ++device) {
        const Drive* drive = drives ? (*drives)[size_t(device)].get() : nullptr;
        writer.writeBool(drive != nullptr);
        writer.writeU8(drive ? static_cast<uint8_t>(drive->driveModel()) : 0);
        const bool disk = drive != nullptr && drive->hasDisk();
        writer.writeBool(disk);
        writer.writeString(disk ? drive->mountedImagePath() : std::string());
    }
    writer.writeBool(reuEnabled);
    writer.writeU8(reuSizeCode);
    writer.endChunk();
}

bool MediaManager::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!header.tagIs("MED0")) return false;
    bool cartridge = false, tape = false, pending = false, injected = false, reuOn = false;
    std::string cartridgeFile, tapeFile, programFile;
    uint32_t countdown = 0;
    std::vector<uint8_t> image;
    uint8_t code = 0;
    const bool ok = reader.readChunk(header, [&] {
        uint32_t version = 0;
        if (!reader.readU32(version) || version != 1) return false;
        bool hasImage = false;
        if (!reader.readBool(cartridge) || !reader.readString(cartridgeFile) || !reader.readBool(tape) ||
            !reader.readString(tapeFile) || !reader.readBool(pending) || !reader.readString(programFile) ||
            !reader.readU32(countdown) || !reader.readBool(injected) || !reader.readBool(hasImage))
            return false;
        if (hasImage && !reader.readByteVector(image)) return false;
        if (!reader.readBool(tape) || !reader.readString(tapeFile)) return false;
        uint8_t firstDevice = 0, lastDevice = 0;
        if (!reader.readU8(firstDevice) || !reader.readU8(lastDevice)) return false;
        for (unsigned device = firstDevice; device <= lastDevice; ++device) {
            bool present = false, hasDisk = false;
            uint8_t model = 0;
            std::string path;
            if (!reader.readBool(present) || !reader.readU8(model) || !reader.readBool(hasDisk) ||
                !reader.readString(path))
                return false;
            // Drives are re-created by attaching their disks once the drive models exist.
        }
        return reader.readBool(reuOn) && reader.readU8(code);
    });
    if (!ok) return false;
    cartridgeAttached = cartridge;
    cartridgePath = std::move(cartridgeFile);
    tapeAttached = tape;
    tapePath = std::move(tapeFile);
    programPending = pending;
    programPath = std::move(programFile);
    autoloadCountdown = static_cast<int32_t>(countdown);
    programInjected = injected;
    programImage = std::move(image);
    // The REU model is applied directly: enableReu/disableReu reset the machine, which would throw
    // away the state being loaded.
    reuEnabled = reuOn && code != 0;
    reuSizeCode = reuEnabled ? code : 0;
    if (reu) reu->setModel(reuSizeCode);
    if (memory && reuEnabled) memory->reu = reu;
    return true;
}
