#include "machine/StateManager.h"

#include <algorithm>
#include <concepts>
#include <exception>
#include <utility>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "board/Cassette.h"
#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "cartridge/REU.h"
#include "cpu/CPU.h"
#include "diagnostics/Logger.h"
#include "diagnostics/RefusalText.h"
#include "diagnostics/RegularFile.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/Drive.h"
#include "iec/IECBUS.h"
#include "machine/DriveBay.h"
#include "machine/IHostInputState.h"
#include "machine/MediaManager.h"
#include "machine/StateOrigin.h"
#include "sound/SID.h"
#include "video/Vic.h"
#include "video/VicStateChunks.h"

namespace {

// Components take part in the file as soon as they offer the two chunk operations, so the media
// manager, the cartridge port and the REU join without a change here when their chunks arrive.
template <typename T>
concept WritesChunks = requires(T& component, StateWriter& writer) { component.saveState(writer); };

template <typename T>
concept ReadsChunks = requires(T& component, const ChunkHeader& chunk, StateReader& reader) {
    { component.loadState(chunk, reader) } -> std::convertible_to<bool>;
};

template <typename T>
void writeChunksOf(T* component, StateWriter& writer) {
    if constexpr (WritesChunks<T>) {
        if (component != nullptr) component->saveState(writer);
    }
}

template <typename T>
bool readsChunks(T* component) {
    if constexpr (ReadsChunks<T>) {
        return component != nullptr;
    } else {
        return false;
    }
}

template <typename T>
bool readChunkOf(T* component, const ChunkHeader& chunk, StateReader& reader) {
    if constexpr (ReadsChunks<T>) {
        return component == nullptr || component->loadState(chunk, reader);
    } else {
        return true;
    }
}

// Who handles a top-level chunk. A rollback re-applies only the owners that a refused load reached.
enum class ChunkOwner : uint8_t {
    None,
    Cpu,
    Cia1,
    Cia2,
    Vic,
    Sid,
    Pla,
    Memory,
    IecBus,
    Input,
    Media,
    Cartridge,
    Cassette,
    Reu,
    Drive,
};

ChunkOwner ownerOf(const ChunkHeader& chunk) {
    struct Entry {
        const char* tag;
        ChunkOwner owner;
    };
    static constexpr Entry table[] = {
        {"CPU0", ChunkOwner::Cpu},     {"CPUX", ChunkOwner::Cpu},       {"CIA1", ChunkOwner::Cia1},
        {"CI1X", ChunkOwner::Cia1},    {"CIA2", ChunkOwner::Cia2},      {"CI2X", ChunkOwner::Cia2},
        {"VIC0", ChunkOwner::Vic},     {"VICX", ChunkOwner::Vic},       {"SID0", ChunkOwner::Sid},
        {"SIDX", ChunkOwner::Sid},     {"PLA0", ChunkOwner::Pla},       {"MEM0", ChunkOwner::Memory},
        {"IEC0", ChunkOwner::IecBus},  {"INPT", ChunkOwner::Input},     {"MED0", ChunkOwner::Media},
        {"CART", ChunkOwner::Cartridge}, {"CASS", ChunkOwner::Cassette}, {"TAP0", ChunkOwner::Cassette},
        {"REU0", ChunkOwner::Reu},     {"D541", ChunkOwner::Drive},     {"D157", ChunkOwner::Drive},
        {"D158", ChunkOwner::Drive},
    };
    for (const Entry& entry : table) {
        if (chunk.tagIs(entry.tag)) return entry.owner;
    }
    return ChunkOwner::None;
}

uint32_t ownerBit(ChunkOwner owner) { return uint32_t{1} << static_cast<uint32_t>(owner); }

// Tags of handled chunks are printable; anything else is shown as hex so a message stays readable.
std::string describeTag(const ChunkHeader& chunk) {
    std::string text;
    for (char c : chunk.tag) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            static const char digits[] = "0123456789ABCDEF";
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 0x0F];
        }
    }
    return text;
}

// The field a component refused its chunk for, as a clause of the message (empty for a chunk that was
// cut short or of a version this program does not know).
std::string refusalOf(const StateReader& reader) {
    return reader.refusal().empty() ? std::string() : ": " + reader.refusal();
}

constexpr const char* kWrittenLater = " (it was written by a later version of this program)";

// A "VIC0"/"VICX" chunk whose version is past the one this program writes.
bool laterVicChunk(StateReader& reader, const ChunkHeader& chunk) {
    if (ownerOf(chunk) != ChunkOwner::Vic) return false;
    uint32_t version = 0;
    reader.enterChunk(chunk);
    const bool read = reader.readU32(version);
    reader.leaveChunk(chunk);
    return read && version > kVicChunkVersion;
}

// While a load or its rollback applies chunks and puts drives on the bus or off it, neither CIA2 nor
// the devices hear the serial bus: their own chunks hold their view of the lines (and CIA2's serial
// decoder's) as the saved machine had them, and the lines move on the way there in ways that machine
// never saw (a drive leaving, a drive's chips driving its outputs as its chunk loads, the machine's
// own lines before the drives are in). A file without those chunks leaves that view as it was.
class DeafBus {
public:
    explicit DeafBus(IECBUS* bus)
        : bus_(bus),
          port_(bus != nullptr ? std::exchange(bus->cia2, nullptr) : nullptr),
          devicesDeaf_(bus != nullptr && std::exchange(bus->devicesDeaf, true)) {}
    ~DeafBus() {
        if (bus_ == nullptr) return;
        bus_->cia2 = port_;
        bus_->devicesDeaf = devicesDeaf_;
    }
    DeafBus(const DeafBus&) = delete;
    DeafBus& operator=(const DeafBus&) = delete;

private:
    IECBUS* bus_;
    ComputerSerialPort* port_;
    bool devicesDeaf_;
};

}  // namespace

StateManager::StateManager(Cartridge* cartridgeIn, Cassette* cassetteIn, CIA1* cia1In, CIA2* cia2In, CPU* cpuIn,
                           IECBUS* iecBusIn, IHostInputState* inputManagerIn, Logger* loggerIn,
                           MediaManager* mediaManagerIn, Memory* memoryIn, PLA* plaIn, REU* reuIn, SID* sidIn,
                           Vic* vicIn, std::atomic<uint8_t>* pausedIn, VideoMode* videoModeIn,
                           SidModel* sidModelIn, const MachineTiming** timingIn, uint8_t* iecResetPendingIn,
                           uint8_t* iecResetDoneIn, const DriveSlots* drivesIn)
    : cartridge(cartridgeIn),
      cassette(cassetteIn),
      cia1(cia1In),
      cia2(cia2In),
      cpu(cpuIn),
      iecBus(iecBusIn),
      inputManager(inputManagerIn),
      logger(loggerIn),
      mediaManager(mediaManagerIn),
      memory(memoryIn),
      pla(plaIn),
      reu(reuIn),
      sid(sidIn),
      vic(vicIn),
      paused(pausedIn),
      videoMode(videoModeIn),
      sidModel(sidModelIn),
      timing(timingIn),
      iecResetPending(iecResetPendingIn),
      iecResetDone(iecResetDoneIn),
      drives(drivesIn) {}

// ---- Saving ----

bool StateManager::save(const std::string& path) {
    StateWriter writer(kFileVersion);
    try {
        writeState(writer);
    } catch (const std::exception& error) {
        return fail("Unable to save state to '" + path + "': " + error.what());
    }
    // The writer goes through a temporary file, so a failure here leaves the previous save intact.
    std::string why;
    if (!writer.writeToFile(path, &why)) return fail("Unable to save state to '" + path + "': " + why);
    lastError_.clear();
    return true;
}

std::vector<uint8_t> StateManager::saveToBuffer() const {
    StateWriter writer(kFileVersion);
    writeState(writer);
    return writer.buffer();
}

void StateManager::writeState(StateWriter& writer) const {
    const bool cartridgeIn = mediaManager != nullptr && mediaManager->cartridgeAttached;
    const bool tapeIn = mediaManager != nullptr && mediaManager->tapeAttached;
    const bool reuOn = mediaManager != nullptr && mediaManager->reuEnabled;
    // A medium that is not in has no chunk: its component's leftovers are not the machine's state.
    uint32_t owners = ~uint32_t{0};
    if (!cartridgeIn) owners &= ~ownerBit(ChunkOwner::Cartridge);
    if (!tapeIn) owners &= ~ownerBit(ChunkOwner::Cassette);
    if (!reuOn) owners &= ~ownerBit(ChunkOwner::Reu);
    writeChunks(writer, owners);
}

void StateManager::writeChunks(StateWriter& writer, uint32_t owners) const {
    const auto wanted = [owners](ChunkOwner owner) { return (owners & ownerBit(owner)) != 0; };
    writer.beginFile();
    writeSystemChunk(writer);
    StateOrigin::write(writer);
    if (wanted(ChunkOwner::Cpu)) writeChunksOf(cpu, writer);
    if (wanted(ChunkOwner::Cia1)) writeChunksOf(cia1, writer);
    if (wanted(ChunkOwner::Cia2)) writeChunksOf(cia2, writer);
    if (wanted(ChunkOwner::Vic)) writeChunksOf(vic, writer);
    if (wanted(ChunkOwner::Sid)) writeChunksOf(sid, writer);
    if (wanted(ChunkOwner::Pla)) writeChunksOf(pla, writer);
    if (wanted(ChunkOwner::Memory)) writeChunksOf(memory, writer);
    if (wanted(ChunkOwner::IecBus)) writeChunksOf(iecBus, writer);
    if (wanted(ChunkOwner::Input)) writeChunksOf(inputManager, writer);
    if (wanted(ChunkOwner::Media)) writeChunksOf(mediaManager, writer);
    if (wanted(ChunkOwner::Cartridge)) writeChunksOf(cartridge, writer);
    if (wanted(ChunkOwner::Cassette)) writeChunksOf(cassette, writer);
    if (wanted(ChunkOwner::Reu)) writeChunksOf(reu, writer);
    // After the media record, which puts their disks back in: a drive's chunk needs its disk.
    for (int device = kFirstDrive; wanted(ChunkOwner::Drive) && drives != nullptr && device <= kLastDrive; ++device) {
        if (const Drive* drive = (*drives)[size_t(device)].get()) drive->saveState(writer);
    }
}

void StateManager::writeSystemChunk(StateWriter& writer) const {
    const auto mode = videoMode != nullptr ? static_cast<int32_t>(*videoMode) : 0;
    const auto model = sidModel != nullptr ? static_cast<int32_t>(*sidModel) : 0;
    writer.beginChunk("SYS0");
    writer.writeU32(kSystemVersion);
    writer.writeU8(static_cast<uint8_t>(mode));
    writer.writeU8(static_cast<uint8_t>(model));
    writer.writeU8(mode != 0 ? 1 : 0);
    writer.writeBool(paused != nullptr && paused->load() != 0);
    writer.writeBool(iecResetPending != nullptr && *iecResetPending != 0);
    writer.writeBool(iecResetDone != nullptr && *iecResetDone != 0);
    constexpr uint8_t slotCount = kDriveSlots;
    writer.writeU8(slotCount);
    for (size_t slot = 0; slot < slotCount; ++slot) {
        const Drive* drive = drives != nullptr ? (*drives)[slot].get() : nullptr;
        writer.writeBool(drive != nullptr);
        if (drive == nullptr) continue;
        writer.writeU8(static_cast<uint8_t>(drive->driveModel()));
        writer.writeU8(static_cast<uint8_t>(drive->deviceNumber));
    }
    writer.endChunk();
}

// ---- Loading ----

bool StateManager::load(const std::string& path) {
    if (const std::string refusal = RegularFile::refusal("State file", path); !refusal.empty()) {
        return fail("Unable to load state from '" + path + "': " + refusal);
    }
    StateReader reader;
    if (!reader.loadFile(path)) {
        return fail("Unable to load state from '" + path + "': the file cannot be read, is empty or is too large");
    }
    return loadFromReader(reader, path);
}

bool StateManager::loadFromBuffer(std::vector<uint8_t> bytes, const std::string& source) {
    StateReader reader;
    reader.loadBuffer(std::move(bytes));
    return loadFromReader(reader, source);
}

bool StateManager::loadFromBytes(std::span<const uint8_t> bytes, const std::string& source) {
    bytesReader_.loadBytes(bytes);
    return loadFromReader(bytesReader_, source);
}

bool StateManager::loadFromReader(StateReader& reader, const std::string& source) {
    std::vector<ChunkHeader> chunks;
    SystemRecord system;
    std::string reason;
    if (!scanFile(reader, chunks, system, reason)) {
        return fail("Unable to load state from '" + source + "': " + reason);
    }

    // Everything a refused chunk could leave half-applied is in this snapshot.
    const SideFlags flags = captureSideFlags();
    try {
        writeChunks(rollback_, rollbackOwners(chunks));
    } catch (const std::exception& error) {
        return fail("Unable to load state from '" + source + "': the running machine could not be saved first (" +
                    error.what() + ")");
    }

    drivesBefore_ = captureDrives();

    uint32_t touched = 0;
    bool applied = false;
    bool drivesTouched = false;
    pendingDrives.clear();
    driveSaid_.fill(std::string());
    otherSaid_.clear();
    if (mediaManager != nullptr) mediaManager->takeHeldMessages();
    replacedTape_.reset();
    tapeReplaced_ = false;
    if (cartridge != nullptr) cartridge->dropReplaced();
    try {
        const DeafBus deaf(iecBus);
        applySystem(system);
        applied = applyChunks(reader, chunks, ApplyMode::Load, touched, reason);
        // Putting the disks back in ends every talk and listen on the bus's command level, and a drive
        // the media record brings was not on the bus when its chunk was read: the bus settles what
        // its chunk named once the drives are in.
        const bool busLoaded = iecBus != nullptr && (touched & ownerBit(ChunkOwner::IecBus)) != 0;
        if (applied && mediaManager != nullptr &&
            (touched & (ownerBit(ChunkOwner::Media) | ownerBit(ChunkOwner::Drive))) != 0) {
            drivesTouched = true;
            mediaManager->fitLoadedDrives();
        }
        takeHeldMessages();
        if (applied) applied = applyDrives(reader, reason);
        if (applied && busLoaded) iecBus->settleLoadedDevices();
    } catch (const std::exception& error) {
        applied = false;
        reason = std::string("a component failed while loading: ") + error.what();
    }
    pendingDrives.clear();
    if (applied) {
        settleCartridge();
        settleProcessor();
        if (inputManager != nullptr) inputManager->applyLoaded();
        replacedTape_.reset();
        tapeReplaced_ = false;
        lastError_.clear();
        reportWhatTheMediaSaid(source);
        return true;
    }

    if (inputManager != nullptr) inputManager->dropLoaded();
    const bool restored = rollBack(flags, touched, drivesTouched);
    // A file of the other program, from before files named their writer, fails in some chunk of its
    // own layout: that is the reason to give.
    const std::string foreign = StateOrigin::refusalByLayout(chunks);
    if (!foreign.empty()) reason = foreign;
    return fail("Unable to load state from '" + source + "': " + reason +
                (restored ? "; the machine was left as it was" : "; the previous state could not be restored"));
}

bool StateManager::scanFile(StateReader& reader, std::vector<ChunkHeader>& chunks, SystemRecord& system,
                            std::string& reason) const {
    if (!reader.readHeader()) {
        reason = "not a save-state file";
        return false;
    }
    while (true) {
        ChunkHeader chunk;
        const size_t offset = reader.position();
        const ChunkStatus status = reader.findNextChunk(chunk);
        if (status == ChunkStatus::End) break;
        if (status == ChunkStatus::Truncated) {
            reason = "the file is cut short or damaged at offset " + std::to_string(offset);
            return false;
        }
        if (chunks.size() >= kMaxTopLevelChunks) {
            reason = "the file holds too many chunks";
            return false;
        }
        chunks.push_back(chunk);
        reader.skipChunk(chunk);
    }
    if (chunks.empty() || !chunks.front().tagIs("SYS0")) {
        reason = "the file does not begin with a SYS0 chunk";
        return false;
    }
    reason = StateOrigin::refusal(reader, chunks);
    return reason.empty() && readSystemChunk(reader, chunks.front(), system, reason);
}

bool StateManager::readSystemChunk(StateReader& reader, const ChunkHeader& chunk, SystemRecord& system,
                                   std::string& reason) {
    reader.enterChunk(chunk);
    uint32_t version = 0;
    uint8_t mode = 0, model = 0, pal = 0, slotCount = 0;
    bool held = false, pending = false, done = false;
    bool ok = reader.readU32(version);
    if (ok && version != kSystemVersion) {
        reader.leaveChunk(chunk);
        reason = "unsupported SYS0 version " + std::to_string(version);
        return false;
    }
    ok = ok && reader.readU8(mode) && reader.readU8(model) && reader.readU8(pal) && reader.readBool(held) &&
         reader.readBool(pending) && reader.readBool(done) && reader.readU8(slotCount);
    // The drive list is information only (the drives come back with the media record), but it is
    // the machine's own: one entry per device number, a drive's model and its own slot's number.
    const char* badField = slotCount != kDriveSlots ? "drive slot count" : nullptr;
    for (unsigned slot = 0; ok && badField == nullptr && slot < slotCount; ++slot) {
        bool present = false;
        uint8_t driveModel = 0, device = 0;
        ok = reader.readBool(present) && (!present || (reader.readU8(driveModel) && reader.readU8(device)));
        if (ok && present && (driveModel < 1 || driveModel > 3 || device != slot)) badField = "drive list";
    }
    reader.leaveChunk(chunk);
    if (!ok) {
        reason = "the SYS0 chunk is cut short";
        return false;
    }
    // Only this program writes these bytes; other values, or a standard that contradicts its own
    // PAL flag, mean a damaged file.
    if (mode > 1 || pal > 1 || (pal != 0) != (mode != 0)) badField = "video standard";
    if (model > 1) badField = "SID model";
    if (badField != nullptr) {
        reason = std::string("the SYS0 chunk's ") + badField + " is out of range";
        return false;
    }
    system.videoMode = static_cast<VideoMode>(mode);
    system.sidModel = static_cast<SidModel>(model);
    system.pal = pal != 0;
    system.paused = held;
    system.iecResetPending = pending;
    system.iecResetDone = done;
    return true;
}

void StateManager::applySystem(const SystemRecord& system) {
    if (videoMode != nullptr) *videoMode = system.videoMode;
    if (sidModel != nullptr) *sidModel = system.sidModel;
    if (timing != nullptr) *timing = system.pal ? &MachineTiming::pal() : &MachineTiming::ntsc();
    if (paused != nullptr) paused->exchange(system.paused ? 1 : 0);
    if (iecResetPending != nullptr) *iecResetPending = system.iecResetPending ? 1 : 0;
    if (iecResetDone != nullptr) *iecResetDone = system.iecResetDone ? 1 : 0;
    // Tapes inserted after the load must be timed for the standard the machine now runs.
    if (mediaManager != nullptr) mediaManager->videoMode = system.videoMode;
}

bool StateManager::applyChunks(StateReader& reader, const std::vector<ChunkHeader>& chunks, ApplyMode mode,
                               uint32_t& touched, std::string& reason) {
    for (size_t i = 1; i < chunks.size(); ++i) {
        const ChunkHeader& chunk = chunks[i];
        const ChunkOwner owner = ownerOf(chunk);
        if (owner == ChunkOwner::None) continue;
        if (mode == ApplyMode::Load) {
            touched |= ownerBit(owner);
        } else if ((touched & ownerBit(owner)) == 0) {
            continue;
        }
        // Each handler works inside its chunk's bounds, whatever it does with the reader itself.
        reader.enterChunk(chunk);
        const bool ok = applyChunk(reader, chunk, mode);
        reader.leaveChunk(chunk);
        if (!ok) {
            const std::string refused = refusalOf(reader);
            reason = "the " + describeTag(chunk) + " chunk at offset " + std::to_string(chunk.payloadOffset - 8) +
                     " could not be read" + refused + (laterVicChunk(reader, chunk) ? kWrittenLater : "");
            return false;
        }
    }
    return true;
}

bool StateManager::applyChunk(StateReader& reader, const ChunkHeader& chunk, ApplyMode mode) {
    switch (ownerOf(chunk)) {
    case ChunkOwner::Cpu: return readChunkOf(cpu, chunk, reader);
    case ChunkOwner::Cia1: return readChunkOf(cia1, chunk, reader);
    case ChunkOwner::Cia2: return readChunkOf(cia2, chunk, reader);
    case ChunkOwner::Vic: return readChunkOf(vic, chunk, reader);
    case ChunkOwner::Sid: return readChunkOf(sid, chunk, reader);
    case ChunkOwner::Pla: return readChunkOf(pla, chunk, reader);
    case ChunkOwner::Memory: return readChunkOf(memory, chunk, reader);
    case ChunkOwner::IecBus: return readChunkOf(iecBus, chunk, reader);
    case ChunkOwner::Input: return readChunkOf(inputManager, chunk, reader);
    case ChunkOwner::Media:
        if (!readChunkOf(mediaManager, chunk, reader)) return false;
        if (mode == ApplyMode::Load && mediaManager != nullptr) {
            // A tape that cannot be opened again is said once the state is taken, not before a
            // refusal that puts the deck's own tape back.
            const MediaManager::MessageHold hold(*mediaManager, MediaManager::kOtherMedia);
            takeRecordedTape();
        }
        return true;
    case ChunkOwner::Cartridge:
        if (!readsChunks(cartridge)) return true;
        // The port takes a chunk whole or not at all and keeps what it replaced until the load is
        // settled; restore() brings that back, mapper object included.
        if (mode == ApplyMode::Rollback) return true;
        if (memory != nullptr) memory->setCartridgeAttached(true);
        if (pla != nullptr) pla->cartridgeAttached = true;
        return readChunkOf(cartridge, chunk, reader);
    case ChunkOwner::Cassette:
        // The deck holds the recorded tape by now (the media record put it in, at its start): the
        // keys, then the tape's position. A deck without a tape has no position to take: the record
        // named none, or its file could not be opened again.
        if (cassette == nullptr) return true;
        if (chunk.tagIs("TAP0") && cassette->tapeImage == nullptr) return true;
        return cassette->loadState(chunk, reader);
    case ChunkOwner::Reu: return readChunkOf(reu, chunk, reader);
    case ChunkOwner::Drive:
        // Applied once the media record's disks are in (applyDrives); a rollback puts drives back
        // on its own.
        if (mode == ApplyMode::Load) pendingDrives.push_back(chunk);
        return true;
    case ChunkOwner::None: return true;
    }
    return true;
}

// A rollback re-applies only the owners whose chunks the refused file reached (and those a media
// record changes besides its own: the REU, which it clears, and the deck, which takes its tape), so
// the snapshot need hold no others. Putting drives on the bus or off it moves the bus's lines and
// command level and CIA2's view of them: a file that may bring drives has those in the snapshot too.
// Nor the cartridge's or the drives' own: the rollback brings those back on its own, never from the
// snapshot. Nor the input's, which takes its chunk only once the whole file is taken.
uint32_t StateManager::rollbackOwners(const std::vector<ChunkHeader>& chunks) {
    uint32_t owners = 0;
    for (const ChunkHeader& chunk : chunks) owners |= ownerBit(ownerOf(chunk));
    owners |= besideMedia(owners);
    if ((owners & (ownerBit(ChunkOwner::Media) | ownerBit(ChunkOwner::Drive))) != 0) owners |= busWatchers();
    owners |= interruptDriven(owners);
    owners &= ~(ownerBit(ChunkOwner::Cartridge) | ownerBit(ChunkOwner::Drive) | ownerBit(ChunkOwner::Input) |
                ownerBit(ChunkOwner::None));
    return owners;
}

uint32_t StateManager::besideMedia(uint32_t owners) {
    return (owners & ownerBit(ChunkOwner::Media)) != 0 ? ownerBit(ChunkOwner::Reu) | ownerBit(ChunkOwner::Cassette) : 0;
}

uint32_t StateManager::busWatchers() { return ownerBit(ChunkOwner::IecBus) | ownerBit(ChunkOwner::Cia2); }

uint32_t StateManager::interruptDriven(uint32_t owners) {
    // A chip loading its chunk sets the interrupt lines it drives, and an edge it makes there is latched
    // in the processor (a pending NMI): the processor goes back with the chips.
    const uint32_t drivers = ownerBit(ChunkOwner::Cia1) | ownerBit(ChunkOwner::Cia2) | ownerBit(ChunkOwner::Vic) |
                             ownerBit(ChunkOwner::Reu) | ownerBit(ChunkOwner::Cartridge);
    return (owners & drivers) != 0 ? ownerBit(ChunkOwner::Cpu) : 0;
}

bool StateManager::rollBack(const SideFlags& flags, uint32_t touched, bool drivesTouched) {
    const DeafBus deaf(iecBus);
    if (drivesTouched) putBackDrives(drivesBefore_);
    // Loading the media record switches the REU on or off, which clears its memory, and changes the
    // deck's tape; the drives moved the bus: all of that goes back too.
    touched |= besideMedia(touched);
    if (drivesTouched) touched |= busWatchers();
    bool ok = restore(rollback_.buffer(), flags, touched);
    // The drives heard none of the bus's chunks, but a disk put in again (or one going in, which ends
    // every talk and listen on the command level) moves them: they take their own chunks again, and
    // the bus what it names of them (their pulls with it), as after a load.
    if ((touched & ownerBit(ChunkOwner::IecBus)) != 0) {
        ok = reloadDrives(drivesBefore_) && ok;
        if (iecBus != nullptr) iecBus->settleLoadedDevices();
    }
    return ok;
}

bool StateManager::restore(const std::vector<uint8_t>& snapshot, const SideFlags& flags, uint32_t touched) {
    touched |= interruptDriven(touched);
    restoreSideFlags(flags);
    putBackReplacedTape();
    // Before the memory chunk, which then puts the cartridge buffers back as they were.
    if (cartridge != nullptr) cartridge->restoreReplaced();
    bool ok = false;
    try {
        StateReader& reader = rollbackReader_;
        reader.loadBytes(snapshot);
        std::vector<ChunkHeader> chunks;
        SystemRecord system;
        std::string reason;
        ok = scanFile(reader, chunks, system, reason);
        if (ok) {
            applySystem(system);
            ok = applyChunks(reader, chunks, ApplyMode::Rollback, touched, reason);
        }
    } catch (const std::exception&) {
        ok = false;
    }
    restoreSideFlags(flags);
    // The snapshot's record lists the drives as the rollback has put them back already.
    if (mediaManager != nullptr) mediaManager->dropLoadedDrives();
    return ok;
}

void StateManager::takeRecordedTape() {
    if (cassette == nullptr || mediaManager == nullptr) return;
    if (!tapeReplaced_) {
        replacedTape_ = std::move(cassette->tapeImage);
        tapeReplaced_ = true;
    }
    cassette->stop();
    cassette->eject();
    if (mediaManager->tapeAttached) mediaManager->reopenTape();
}

// The very tape the deck held (its position as it stood, whatever its file holds now); the deck's
// keys come back with its chunk.
void StateManager::putBackReplacedTape() {
    if (!tapeReplaced_ || cassette == nullptr) return;
    cassette->tapeImage = std::move(replacedTape_);
    tapeReplaced_ = false;
}

bool StateManager::applyDrives(StateReader& reader, std::string& reason) {
    for (const ChunkHeader& chunk : pendingDrives) {
        reader.enterChunk(chunk);
        uint32_t version = 0;
        uint8_t device = 0;
        const bool framed = reader.readU32(version) && reader.readU8(device);
        reader.leaveChunk(chunk);
        Drive* drive = framed && device >= kFirstDrive && device <= kLastDrive && drives != nullptr
                           ? (*drives)[device].get()
                           : nullptr;
        const std::string where = "the " + describeTag(chunk) + " chunk at offset " + std::to_string(chunk.payloadOffset - 8);
        if (drive == nullptr) {
            reason = where + " is for a drive the state does not put on the bus" + saidBy(device);
            return false;
        }
        if (!drive->loadState(chunk, reader)) {
            reason = where + " could not be read" + refusalOf(reader) +
                     (version > Drive::kStateVersion ? kWrittenLater : "") + saidBy(device);
            return false;
        }
    }
    return true;
}

void StateManager::takeHeldMessages() {
    if (mediaManager == nullptr) return;
    for (const MediaManager::HeldMessage& held : mediaManager->takeHeldMessages()) {
        if (held.device < 0 || held.device >= kDriveSlots) {
            otherSaid_.push_back(held.text);
            continue;
        }
        const std::string text = RefusalText::reasonOf(held.text);
        std::string& said = driveSaid_[size_t(held.device)];
        said += (said.empty() ? "" : "; ") + text;
    }
}

std::string StateManager::saidBy(int device) const {
    if (device < 0 || device >= kDriveSlots || driveSaid_[size_t(device)].empty()) return {};
    return " (" + driveSaid_[size_t(device)] + ")";
}

// A state taken without a drive as it lists it (a file that carries no chunk for a drive that did not
// start, or whose disk did not go in) runs on without it: the user hears which drives and why, in one
// line.
void StateManager::reportWhatTheMediaSaid(const std::string& source) {
    if (mediaManager == nullptr) return;
    for (const std::string& text : otherSaid_) mediaManager->report(text);
    std::vector<int> devices;
    std::string why;
    for (int device = 0; device < kDriveSlots; ++device) {
        if (driveSaid_[size_t(device)].empty()) continue;
        devices.push_back(device);
        why += (why.empty() ? "" : "; ") + driveSaid_[size_t(device)];
    }
    if (devices.empty()) return;
    std::string which = devices.size() == 1 ? "drive " : "drives ";
    for (size_t i = 0; i < devices.size(); ++i) {
        which += (i == 0 ? "" : i + 1 == devices.size() ? " and " : ", ") + std::to_string(devices[i]);
    }
    mediaManager->report("Error: Loaded the state from '" + source + "', but " + which +
                         (devices.size() == 1 ? " is not as it was saved: " : " are not as they were saved: ") + why);
}

std::vector<StateManager::DriveRecord> StateManager::captureDrives() const {
    std::vector<DriveRecord> records;
    for (int device = kFirstDrive; drives != nullptr && device <= kLastDrive; ++device) {
        const Drive* drive = (*drives)[size_t(device)].get();
        if (drive == nullptr) continue;
        StateWriter writer;
        writer.beginFile();
        drive->saveState(writer);
        records.push_back({device, static_cast<int>(drive->driveModel()), drive->mountedImagePath(), writer.buffer()});
    }
    return records;
}

void StateManager::putBackDrives(const std::vector<DriveRecord>& records) {
    if (drives == nullptr || mediaManager == nullptr) return;
    DriveBay& bay = mediaManager->disks;
    auto recordOf = [&records](int device) {
        return std::find_if(records.begin(), records.end(), [device](const DriveRecord& r) { return r.device == device; });
    };
    // What the refused file put on a disk (a drive's written tracks) is not the user's: it is
    // dropped before the disk goes out, which would write it to the image file. Every disk that was
    // not in its drive before goes out first, so that no disk goes back in while another drive
    // still holds its file.
    for (int device = kFirstDrive; device <= kLastDrive; ++device) {
        const auto record = recordOf(device);
        Drive* drive = (*drives)[size_t(device)].get();
        if (drive == nullptr || !drive->hasDisk() ||
            (record != records.end() && drive->mountedImagePath() == record->diskPath))
            continue;
        drive->discardSurfaceWrites();
        drive->ejectDisk();
    }
    for (int device = kFirstDrive; device <= kLastDrive; ++device) {
        const auto record = recordOf(device);
        Drive* drive = (*drives)[size_t(device)].get();
        if (drive != nullptr && (record == records.end() || static_cast<int>(drive->driveModel()) != record->model)) {
            drive->discardSurfaceWrites();
            bay.detachDrive(device);
            drive = (*drives)[size_t(device)].get();
        }
        if (record == records.end()) continue;
        if (drive == nullptr) {
            if (!bay.fitDrive(device, record->model)) continue;
            drive = (*drives)[size_t(device)].get();
        }
        if (drive->mountedImagePath() == record->diskPath) continue;
        drive->discardSurfaceWrites();
        if (record->diskPath.empty()) {
            drive->ejectDisk();
        } else {
            drive->mountDisk(record->diskPath);
            // The disk the drive held before is refused now (its file has changed since): said once.
            if (!drive->diskRefusal.empty()) mediaManager->report(std::exchange(drive->diskRefusal, std::string()));
        }
    }
}

bool StateManager::reloadDrives(const std::vector<DriveRecord>& records) {
    bool ok = true;
    for (const DriveRecord& record : records) {
        Drive* drive = drives != nullptr ? (*drives)[size_t(record.device)].get() : nullptr;
        StateReader reader;
        reader.loadBuffer(record.chunk);
        ChunkHeader chunk;
        ok = drive != nullptr && reader.readHeader() && reader.nextChunk(chunk) && drive->loadState(chunk, reader) &&
             ok;
    }
    return ok;
}

// A loaded machine without a cartridge has an empty port; a replaced cartridge is let go.
void StateManager::settleCartridge() {
    if (cartridge == nullptr) return;
    cartridge->dropReplaced();
    if (mediaManager != nullptr && !mediaManager->cartridgeAttached && !cartridge->image.empty()) cartridge->unload();
}

StateManager::SideFlags StateManager::captureSideFlags() const {
    SideFlags flags;
    if (memory != nullptr) flags.memoryCartridgeAttached = memory->cartridgeAttached;
    if (pla != nullptr) flags.plaCartridgeAttached = pla->cartridgeAttached;
    if (mediaManager != nullptr) {
        flags.mediaVideoMode = mediaManager->videoMode;
        flags.tapeAttached = mediaManager->tapeAttached;
        flags.tapePath = mediaManager->tapePath;
        flags.diskAttached = mediaManager->diskAttached;
        flags.diskPath = mediaManager->diskPath;
    }
    return flags;
}

void StateManager::restoreSideFlags(const SideFlags& flags) {
    if (memory != nullptr) memory->setCartridgeAttached(flags.memoryCartridgeAttached);
    if (pla != nullptr) pla->cartridgeAttached = flags.plaCartridgeAttached;
    if (mediaManager != nullptr) {
        mediaManager->videoMode = flags.mediaVideoMode;
        mediaManager->tapeAttached = flags.tapeAttached;
        mediaManager->tapePath = flags.tapePath;
        mediaManager->diskAttached = flags.diskAttached;
        mediaManager->diskPath = flags.diskPath;
    }
}

bool StateManager::fail(const std::string& message) {
    lastError_ = message;
    if (errorStream != nullptr) *errorStream << "Error: " << message << "\n";
    if (logger != nullptr) logger->log(LogLevel::ERROR, message);
    return false;
}
