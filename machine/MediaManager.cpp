#include "machine/MediaManager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unordered_set>
#include <utility>

#include "board/Cassette.h"
#include "board/Memory.h"
#include "board/PLA.h"
#include "board/ProgramPlacement.h"
#include "board/T64.h"
#include "cartridge/Cartridge.h"
#include "cartridge/IHasButton.h"
#include "cartridge/IHasSwitch.h"
#include "cartridge/REU.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/FileIdentity.h"
#include "diagnostics/RefusalText.h"
#include "diagnostics/RegularFile.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/Drive.h"
#include "iec/IECBUS.h"

MediaManager::MediaManager(std::unique_ptr<Cartridge>* port, DriveSlots* driveSlots, ICartridgeHost* host, IECBUS* bus,
                           Memory* mem, PLA* plaIn, REU* reuIn, CPU* cpuIn, Vic* vicIn, TraceManager* tracer,
                           Cassette* deck, Logger* log, std::string lo1541, std::string hi1541, std::string rom1571,
                           std::string rom1581, std::function<void()> busReset, std::function<void()> machineReset)
    : cartridgeSlot(port),
      drives(driveSlots),
      cartridgeHost(host),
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

namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

void MediaManager::report(const std::string& message) {
    if (heldFor_ != 0) {
        held_.push_back({heldFor_, message});
        return;
    }
    std::cerr << message << "\n";
    keep(message);
}

void MediaManager::keep(const std::string& message) {
    lastMessage = message;
    if (message.empty()) return;
    if (keptMessages_.size() == kMaxKeptMessages) keptMessages_.erase(keptMessages_.begin());
    keptMessages_.push_back(message);
}

std::vector<std::string> MediaManager::takeMessages() {
    std::vector<std::string> messages;
    messages.swap(keptMessages_);
    return messages;
}


// The image is checked as a whole before the running cartridge is given up: a refused or unreadable
// one leaves the machine running on what it had, and says why on standard error.
void MediaManager::attachCartridge() {
    lastMessage.clear();
    if (cartridgePath.empty()) return;
    Cartridge* cartridge = cartridgeInSlot();
    if (cartridge == nullptr) return;
    wireCartridge(*cartridge);
    bool loaded = false;
    std::string reason;
    try {
        loaded = cartridge->loadCartridge(cartridgePath);
        if (!loaded) reason = cartridge->lastError();
    } catch (const std::exception& error) {
        reason = error.what();
    }
    if (!loaded) {
        report("Error: Cartridge '" + cartridgePath + "' refused: " + RefusalText::reasonOf(reason));
        // A cartridge named on the command line sets the flag before anything runs.
        if (cartridgeAttached && !cartridgePathInUse.empty()) {
            cartridgePath = cartridgePathInUse;  // the running cartridge stays
        } else {
            cartridgeAttached = false;
        }
        return;
    }
    cartridgeAttached = true;
    cartridgePathInUse = cartridgePath;
    if (memory) memory->setCartridgeAttached(true);
    if (pla) pla->cartridgeAttached = true;
    if (resetMachineCallback) resetMachineCallback();
}

void MediaManager::detachCartridge() {
    if (!cartridgeAttached) return;
    cartridgeAttached = false;
    cartridgePath.clear();
    if (memory) memory->setCartridgeAttached(false);
    if (pla) pla->cartridgeAttached = false;
    rewireCartridge();
    if (resetMachineCallback) resetMachineCallback();
}

void MediaManager::rewireCartridge() {
    cartridgePathInUse.clear();
    Cartridge* cartridge = cartridgeInSlot();
    if (cartridge == nullptr) return;
    cartridge->unload();
    wireCartridge(*cartridge);
}

void MediaManager::wireCartridge(Cartridge& cartridge) {
    cartridge.logger = logger;
    cartridge.memory = memory;
    cartridge.cpu = cpu;
    cartridge.host = cartridgeHost;
    cartridge.traceManager = traceManager;
    cartridge.vic = vic;
    if (memory) memory->cartridge = &cartridge;
    if (pla) pla->cartridge = &cartridge;
}

void MediaManager::pressCartridgeButton(int id) {
    lastMessage.clear();
    Cartridge* cartridge = cartridgeInSlot();
    if (cartridge == nullptr) return;
    if (auto* buttons = dynamic_cast<IHasButton*>(cartridge->mapper.get())) buttons->pressButton(id);
}

void MediaManager::setCartridgeSwitch(int index, int position) {
    lastMessage.clear();
    Cartridge* cartridge = cartridgeInSlot();
    if (!cartridgeAttached || cartridge == nullptr) return;
    if (auto* switches = dynamic_cast<IHasSwitch*>(cartridge->mapper.get())) switches->setPosition(index, position);
}

void MediaManager::insertTape() {
    lastMessage.clear();
    if (tapePath.empty() || cassette == nullptr) return;
    std::unique_ptr<TapeImage> image = cassette->readTape(tapePath, videoMode);
    if (!image) {
        refuseTape(cassette->lastError());
        return;
    }
    takeTape(std::move(image));
}

// Both T64 roads start here: the T64 goes in only with a program that fits in memory, and true then.
// A file refused for its program is refused whole: the deck keeps what it had.
bool MediaManager::openT64() {
    lastMessage.clear();
    if (tapePath.empty() || cassette == nullptr) return false;
    std::unique_ptr<TapeImage> image = cassette->readTape(tapePath, videoMode);
    if (!image) {
        refuseTape(cassette->lastError());
        return false;
    }
    // A tape of pulses named on this road is only put in.
    if (image->kind() != TapeImageKind::T64) {
        takeTape(std::move(image));
        return false;
    }
    if (const std::string refusal = static_cast<const T64&>(*image).placementRefusal(); !refusal.empty()) {
        refuseTape(refusal + " (" + tapePath + ")");
        return false;
    }
    takeTape(std::move(image));
    return true;
}

void MediaManager::takeTape(std::unique_ptr<TapeImage> image) {
    cassette->insert(std::move(image));
    tapeAttached = true;
    if (!cassette->notice().empty()) report(cassette->notice());
}

// The record goes back to the tape the deck still holds (none at start, before one went in).
void MediaManager::refuseTape(const std::string& why) {
    report(why);
    const TapeImage* held = tapeAttached ? cassette->tapeImage.get() : nullptr;
    tapeAttached = held != nullptr;
    tapePath = held != nullptr ? held->file() : std::string();
}

// The menu's T64 goes in at once, into the running machine: its program lands as a program file's
// would (through the processor's view only while a cartridge stays in) and starts as one does.
void MediaManager::loadT64() {
    if (!openT64()) return;
    const TapeLoadResult placed = cassette->loadProgramToMemory(cartridgeAttached);
    if (!placed.refusal.empty()) report(placed.refusal + " (" + tapePath + ")");
    if (!placed.ok) return;
    startProgram(placed.startAddress);
}

// A T64 named at start: copied now, the power-on routine would clear BASIC's pointers and the
// keyboard buffer again. Its program rides on the program-image count-down instead, so it starts
// once BASIC is up and a state saved meanwhile carries it.
void MediaManager::scheduleT64Program() {
    if (!openT64()) return;
    const auto& archive = static_cast<const T64&>(*cassette->tapeImage);
    programImage = p00Image(archive.startAddress(), archive.program());
    programPath = tapePath;
    keepCartridge = 0;
    programInjected = false;
    autoloadCountdown = kAutoloadPasses;
    programPending = true;
}

void MediaManager::reopenTape() {
    if (!tapeAttached || tapePath.empty() || cassette == nullptr) return;
    cassette->stop();
    cassette->eject();
    if (!cassette->loadTape(tapePath, videoMode)) {
        report(cassette->lastError());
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

void MediaManager::loadPendingProgram(bool keep) {
    if (!programPath.empty()) loadProgram(keep);
}

bool MediaManager::readProgramFile() {
    namespace fs = std::filesystem;
    const auto refuse = [this](const std::string& why) {
        report(why + " (" + programPath + ")");
        return false;
    };
    std::error_code error;
    const fs::file_status status = fs::status(programPath, error);
    if (!fs::exists(status)) return refuse("Error: Program file not found!");
    if (const std::string refusal = RegularFile::refusal("Program file", programPath); !refusal.empty()) {
        report("Error: " + refusal);
        return false;
    }
    // Read as a program, a tape image's signature would be taken for a load address ("C6": $3643).
    const std::string extension = lowerExtension(programPath);
    if (extension == ".t64" || extension == ".tap") return refuse(kTapeNotProgram);
    const uintmax_t size = fs::file_size(programPath, error);
    if (error) return refuse("Error: Program file cannot be read!");
    // Checked before reading: nothing larger can fit, however large the file is.
    if (size > kMaxProgramFileSize) return refuse(ProgramPlacement::kTooLarge);
    std::vector<uint8_t> image(static_cast<size_t>(size));
    std::ifstream in(programPath, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size())))
        return refuse("Error: Program file cannot be read!");
    ProgramLayout layout;
    std::string problem;
    if (!programLayout(image, layout, problem)) return refuse(problem);
    programImage = std::move(image);
    return true;
}

// A P00 is told by its signature whatever the file's length: one cut inside its header, or inside the
// signature itself, is a P00 too small to hold a program, never a PRG whose load address is "C6".
bool MediaManager::isP00(std::span<const uint8_t> image) {
    const size_t compared = std::min(image.size(), kP00Signature.size());
    return !image.empty() && std::equal(image.begin(), image.begin() + long(compared), kP00Signature.begin());
}

std::vector<uint8_t> MediaManager::p00Image(uint16_t loadAddress, std::span<const uint8_t> program) {
    std::vector<uint8_t> image(kP00HeaderSize, 0);
    std::copy(kP00Signature.begin(), kP00Signature.end(), image.begin());
    image.push_back(uint8_t(loadAddress & 0xFF));
    image.push_back(uint8_t(loadAddress >> 8));
    image.insert(image.end(), program.begin(), program.end());
    return image;
}

bool MediaManager::programLayout(const std::vector<uint8_t>& image, ProgramLayout& layout, std::string& problem) {
    const size_t header = isP00(image) ? kP00HeaderSize : 0;
    if (image.size() < header + 3) {
        problem = kTooSmall;
        return false;
    }
    layout.loadAddress = static_cast<uint16_t>(image[header] | image[header + 1] << 8);
    layout.offset = header + 2;
    layout.length = image.size() - layout.offset;
    problem = ProgramPlacement::refusal(layout.loadAddress, layout.length);
    return problem.empty();
}

void MediaManager::tickAutoload() {
    if (!programPending || programInjected) return;
    if (autoloadCountdown > 0) {
        --autoloadCountdown;
        return;
    }
    // Whatever happens in the load, it is not tried again on the next pass.
    programInjected = true;
    if (!loadProgramImage()) programPending = false;
}

bool MediaManager::loadProgramImage() {
    // The file was checked when it was read; an image from a save state was not.
    ProgramLayout layout;
    std::string problem;
    if (!programLayout(programImage, layout, problem)) {
        report(problem + " (" + programPath + ")");
        return false;
    }
    if (memory == nullptr) return false;
    // Kept cartridges see the program through the processor's view, where their banking decides.
    ProgramPlacement::place(*memory, layout.loadAddress,
                            std::span<const uint8_t>(programImage).subspan(layout.offset, layout.length),
                            keepCartridge == 1);
    startProgram(layout.loadAddress);
    return true;
}

void MediaManager::bootTape() {
    const bool programNamed = programPending && !programPath.empty();
    const std::string program = programPath;
    programPending = false;
    if (lowerExtension(tapePath) == ".t64")
        scheduleT64Program();
    else
        insertTape();
    if (programNamed) report("Error: A program named together with a tape is not loaded (" + program + ")");
}

void MediaManager::dropTapeNamedWithCartridge() {
    if (tapeAttached && !tapePath.empty()) report("Error: A tape named together with a cartridge is not inserted (" + tapePath + ")");
    tapeAttached = false;
    tapePath.clear();
}

void MediaManager::dropProgramNamedWithCartridge(const std::string& why) {
    if (programPending && !programPath.empty()) report("Error: " + why + " (" + programPath + ")");
    programPending = false;
    programPath.clear();
}

std::string MediaManager::lowerExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    return lowerCase(path.substr(dot));
}

// Every door starts a program by this one rule: a BASIC program at $0801 gets BASIC's pointers and
// "RUN" + Return in the keyboard buffer; a program anywhere else is only placed (typing RUN would run
// whatever BASIC program was in memory before, not the one loaded). The link walk stops at a zero
// link, a link that goes backwards or repeats, or the end of memory, so a damaged program cannot
// stall the machine.
void MediaManager::startProgram(uint16_t loadAddress) {
    if (memory == nullptr || loadAddress != kBasicStart) return;
    uint32_t address = kBasicStart;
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
    // A code without a unit would leave the record saying "on" over a switched-off REU.
    if (REUModelTable::ramSizeOf(code) == 0) return;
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
    writer.writeU8(kFirstDiskDevice);
    writer.writeU8(kLastDiskDevice);
    for (int device = kFirstDiskDevice; device <= kLastDiskDevice; ++device) {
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

// A program door's refusal as a state's reason for its field: the line already opens with "Error:".
std::string MediaManager::asFieldProblem(const std::string& refusal) {
    return "is refused: " + RefusalText::reasonOf(refusal);
}

bool MediaManager::loadState(const ChunkHeader& header, StateReader& reader) {
    if (!header.tagIs("MED0")) return false;
    bool cartridge = false, tape = false, pending = false, injected = false, reuOn = false;
    std::string cartridgeFile, tapeFile, programFile;
    uint32_t countdown = 0;
    std::vector<uint8_t> image;
    uint8_t code = 0;
    std::vector<DriveEntry> driveEntries;
    const bool ok = reader.readChunk(header, [&] {
        uint32_t version = 0;
        if (!reader.readU32(version) || version != 1) return false;
        bool hasImage = false;
        if (!reader.readBool(cartridge) || !reader.readString(cartridgeFile) || !reader.readBool(tape) ||
            !reader.readString(tapeFile) || !reader.readBool(pending) || !reader.readString(programFile) ||
            !reader.readU32(countdown) || !reader.readBool(injected) || !reader.readBool(hasImage))
            return false;
        // The count-down only ever counts down from its start.
        if (countdown > uint32_t(kAutoloadPasses)) return reader.refuse("program count-down", countdown);
        if (hasImage && !reader.readByteVector(image)) return false;
        if (image.size() > kMaxProgramFileSize) return reader.refuse("program image", "is longer than a program file");
        // A waiting image is held to the rule of every program door now, not when its count-down
        // ends: a state that cannot place it is refused whole, the machine as it was.
        if (hasImage || (pending && !injected)) {
            ProgramLayout layout;
            std::string problem;
            if (!programLayout(image, layout, problem)) return reader.refuse("program image", asFieldProblem(problem));
        }
        if (!reader.readBool(tape) || !reader.readString(tapeFile)) return false;
        uint8_t firstDevice = 0, lastDevice = 0;
        if (!reader.readU8(firstDevice) || !reader.readU8(lastDevice)) return false;
        if (firstDevice != kFirstDiskDevice || lastDevice != kLastDiskDevice) return reader.refuse("drive list's first or last device");
        for (unsigned device = firstDevice; device <= lastDevice; ++device) {
            bool present = false, hasDisk = false;
            uint8_t model = 0;
            std::string path;
            if (!reader.readBool(present) || !reader.readU8(model) || !reader.readBool(hasDisk) ||
                !reader.readString(path))
                return false;
            // A drive is one of the three models; only a drive holds a disk, and a disk has a file.
            if (present ? model < 1 || model > 3 : model != 0) return reader.refuse("drive model", model);
            if ((hasDisk && (!present || path.empty())) || (!hasDisk && !path.empty()))
                return reader.refuse("disk entry", "names no drive or no file");
            // A disk is in one drive at a time, whatever the spelling of its path: two drives on
            // one file would each write their whole copy back, the later over the earlier.
            for (const DriveEntry& earlier : driveEntries) {
                if (hasDisk && FileIdentity::sameFile(earlier.path, path))
                    return reader.refuse("disk entry", "of drive " + std::to_string(device) + " names the file of drive " +
                                                           std::to_string(earlier.device) + ", '" + earlier.path + "'");
            }
            if (present) driveEntries.push_back({int(device), int(model), std::move(path)});
        }
        if (!reader.readBool(reuOn) || !reader.readU8(code)) return false;
        // A unit that is on has a model; one that is off has none.
        if (reuOn ? REUModelTable::ramSizeOf(code) == 0 : code != 0) return reader.refuse("REU model", code);
        return true;
    });
    if (!ok) return false;
    cartridgeAttached = cartridge;
    cartridgePath = std::move(cartridgeFile);
    cartridgePathInUse = cartridgeAttached ? cartridgePath : std::string();
    tapeAttached = tape;
    tapePath = std::move(tapeFile);
    programPending = pending;
    programPath = std::move(programFile);
    autoloadCountdown = static_cast<int32_t>(countdown);
    programInjected = injected;
    programImage = std::move(image);
    // The REU model is applied directly: enableReu/disableReu reset the machine, which would throw
    // away the state being loaded.
    reuEnabled = reuOn && REUModelTable::ramSizeOf(code) != 0;
    reuSizeCode = reuEnabled ? code : 0;
    if (reu) reu->setModel(reuSizeCode);
    if (memory && reuEnabled) memory->reu = reu;
    loadedDrives = std::move(driveEntries);
    recordLoaded = true;
    return true;
}

// The drives come back as the record lists them: a drive of another model leaves first, a missing
// one is created, and a disk goes in again from its file (the one in the drive is written back
// first, so what the machine wrote to it is kept). A drive whose disk cannot be saved stays with
// it: the user's changes are never dropped (its chunk then refuses the load, or the drive stays on
// beside the state).
void MediaManager::fitLoadedDrives() {
    if (!recordLoaded) return;
    recordLoaded = false;
    std::vector<DriveEntry> entries = std::move(loadedDrives);
    loadedDrives.clear();
    auto listed = [&entries](int device) {
        return std::find_if(entries.begin(), entries.end(), [device](const DriveEntry& e) { return e.device == device; });
    };
    // What the bay says of a drive is held for the state manager, by device.
    const MessageHold hold(*this, kOtherMedia);
    // Every disk the record does not keep in its drive goes out first: one it moves to another drive
    // is then free to go in there.
    for (int device = kFirstDiskDevice; device <= kLastDiskDevice; ++device) {
        const auto entry = listed(device);
        Drive* drive = drives != nullptr ? (*drives)[size_t(device)].get() : nullptr;
        holdMessagesFor(device);
        if (drive == nullptr) continue;
        if (entry == entries.end() || static_cast<int>(drive->driveModel()) != entry->model) {
            disks.detachDrive(device);
        } else if (drive->hasDisk() && !FileIdentity::sameFile(drive->mountedImagePath(), entry->path)) {
            drive->ejectDisk();
        }
    }
    for (int device = kFirstDiskDevice; device <= kLastDiskDevice; ++device) {
        const auto entry = listed(device);
        if (entry == entries.end()) continue;
        holdMessagesFor(device);
        // The drive the record lists is there even when its disk is refused (a refused insert from
        // the menu takes back the drive it started).
        if (disks.fitDrive(device, entry->model) && !entry->path.empty()) disks.attachDisk(device, entry->model, entry->path);
    }
}

void MediaManager::dropLoadedDrives() {
    loadedDrives.clear();
    recordLoaded = false;
}
