#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "board/TapeImage.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "machine/MachineTiming.h"
#include "vocabulary/SidModel.h"
#include "vocabulary/VideoMode.h"

class Cartridge;
class Cassette;
class CIA1;
class CIA2;
class CPU;
class Drive;
class IECBUS;
class IHostInputState;
class Logger;
class MediaManager;
class Memory;
class PLA;
class REU;
class SID;
class Vic;

// Saves the whole machine into one save-state file of tagged chunks and loads it back.
//
// A load is all or nothing: the file's framing and its "SYS0" chunk are checked before anything
// changes, and when a component then refuses its chunk the machine is put back from a snapshot taken
// just before the first change. Failures are reported on `errorStream` (and kept in lastError()).
class StateManager {
public:
    using DriveSlots = std::array<std::unique_ptr<Drive>, 16>;

    // The "SYS0" chunk as read from a file, before any of it is applied.
    struct SystemRecord {
        VideoMode videoMode = VideoMode::NTSC;
        SidModel sidModel = SidModel::MOS6581;
        bool pal = false;
        bool paused = false;
        bool iecResetPending = false;
        bool iecResetDone = false;
    };

    static constexpr uint32_t kFileVersion = 1;
    static constexpr uint32_t kSystemVersion = 1;
    // A real file has a few dozen chunks; far more is a damaged or hostile file.
    static constexpr size_t kMaxTopLevelChunks = 4096;

    StateManager() = default;
    StateManager(Cartridge* cartridge, Cassette* cassette, CIA1* cia1, CIA2* cia2, CPU* cpu, IECBUS* iecBus,
                 IHostInputState* inputManager, Logger* logger, MediaManager* mediaManager, Memory* memory, PLA* pla,
                 REU* reu, SID* sid, Vic* vic, std::atomic<uint8_t>* paused, VideoMode* videoMode,
                 SidModel* sidModel, const MachineTiming** timing, uint8_t* iecResetPending, uint8_t* iecResetDone,
                 const DriveSlots* drives);
    virtual ~StateManager() = default;
    StateManager(const StateManager&) = delete;
    StateManager& operator=(const StateManager&) = delete;

    // True when the whole file was written; the previous file at `path` survives a failed save.
    bool save(const std::string& path);
    // True when every chunk was read and applied; on false the machine is as it was before the call.
    bool load(const std::string& path);

    // The same two operations on bytes in memory (`source` names them in messages).
    std::vector<uint8_t> saveToBuffer() const;
    bool loadFromBuffer(std::vector<uint8_t> bytes, const std::string& source = "memory");
    // The same load from bytes the caller keeps (read through a buffer this manager keeps).
    bool loadFromBytes(std::span<const uint8_t> bytes, const std::string& source = "memory");

    // Writes the file's header and every chunk in the fixed order.
    void writeState(StateWriter& writer) const;

    // Why the last save or load failed; empty after a success.
    const std::string& lastError() const { return lastError_; }

    Cartridge* cartridge = nullptr;
    Cassette* cassette = nullptr;
    CIA1* cia1 = nullptr;
    CIA2* cia2 = nullptr;
    CPU* cpu = nullptr;
    IECBUS* iecBus = nullptr;
    IHostInputState* inputManager = nullptr;
    Logger* logger = nullptr;
    MediaManager* mediaManager = nullptr;
    Memory* memory = nullptr;
    PLA* pla = nullptr;
    REU* reu = nullptr;
    SID* sid = nullptr;
    Vic* vic = nullptr;
    std::atomic<uint8_t>* paused = nullptr;
    VideoMode* videoMode = nullptr;
    SidModel* sidModel = nullptr;
    const MachineTiming** timing = nullptr;
    uint8_t* iecResetPending = nullptr;
    uint8_t* iecResetDone = nullptr;
    const DriveSlots* drives = nullptr;

    // The drives whose chunks the file carries (the media record's devices).
    static constexpr int kFirstDrive = 8;
    static constexpr int kLastDrive = 11;
    // The "SYS0" chunk's drive list has an entry for every device number below this.
    static constexpr uint8_t kDriveSlots = 16;

    // Where failures are reported; null keeps them silent (lastError() still tells).
    std::ostream* errorStream = &std::cerr;

private:
    // A load puts in the media its record names; a rollback puts back exactly what the snapshot
    // holds, with the tape and the drives the load replaced.
    enum class ApplyMode : uint8_t { Load, Rollback };

    // What a load may change that no chunk of the snapshot carries.
    struct SideFlags {
        bool memoryCartridgeAttached = false;
        bool plaCartridgeAttached = false;
        VideoMode mediaVideoMode = VideoMode::NTSC;
        bool tapeAttached = false;
        std::string tapePath;
        bool diskAttached = false;
        std::string diskPath;
    };

    // The file's header, "SYS0" and the chunks of the owners set in `owners` (a bit per owner, see
    // StateManager.cpp), in the fixed order.
    void writeChunks(StateWriter& writer, uint32_t owners) const;
    // The owners a rollback from a refused load of these chunks may re-apply.
    static uint32_t rollbackOwners(const std::vector<ChunkHeader>& chunks);
    // What a media record changes besides the record: the REU's unit and the deck's tape.
    static uint32_t besideMedia(uint32_t owners);
    // The owners that follow the serial bus's lines, which drives coming and going move.
    static uint32_t busWatchers();
    // The processor's bit when the owners include a chip that drives its interrupt lines.
    static uint32_t interruptDriven(uint32_t owners);
    void writeSystemChunk(StateWriter& writer) const;
    void settleCartridge();
    // The processor after a load that applied (machine/StateManagerProcessor.cpp; each program has
    // its own).
    void settleProcessor();

    // Header, framing of every top-level chunk and the "SYS0" chunk; changes nothing in the machine.
    bool scanFile(StateReader& reader, std::vector<ChunkHeader>& chunks, SystemRecord& system,
                  std::string& reason) const;
    static bool readSystemChunk(StateReader& reader, const ChunkHeader& chunk, SystemRecord& system,
                                std::string& reason);
    void applySystem(const SystemRecord& system);
    // Applies every chunk after "SYS0" in file order. A load marks in `touched` which owners it
    // reached; a rollback re-applies only those. False (with the reason) when a component refuses.
    bool applyChunks(StateReader& reader, const std::vector<ChunkHeader>& chunks, ApplyMode mode,
                     uint32_t& touched, std::string& reason);
    bool applyChunk(StateReader& reader, const ChunkHeader& chunk, ApplyMode mode);
    // Checks, applies and, on a refusal, rolls back; the common part of load and loadFromBuffer.
    bool loadFromReader(StateReader& reader, const std::string& source);
    // Puts the machine back as it was before a refused load: the drives and their disks first (a
    // drive taken off the bus or a disk taken out moves the bus's lines and command level), then the
    // chunks of the snapshot the load reached, which have the last word on those, then the drives'
    // own chunks.
    bool rollBack(const SideFlags& flags, uint32_t touched, bool drivesTouched);
    bool restore(const std::vector<uint8_t>& snapshot, const SideFlags& flags, uint32_t touched);

    // The deck takes the tape the loaded media record names, at its start (its "TAP0" chunk then
    // puts it where it was), or is emptied; the tape it held waits in `replacedTape_` for a rollback.
    void takeRecordedTape();
    void putBackReplacedTape();

    // A drive as it stood before a load: device, model, disk and its own chunk.
    struct DriveRecord {
        int device = 0;
        int model = 0;
        std::string diskPath;
        std::vector<uint8_t> chunk;
    };
    // The drives' chunks wait until the media record's disks are in; a drive takes its chunk whole
    // or not at all.
    std::vector<ChunkHeader> pendingDrives;
    bool applyDrives(StateReader& reader, std::string& reason);
    // What each device's drive said while the media record's drives went in (refusals held back by
    // the media manager, joined): the reason a chunk of that drive is refused, or the one line a
    // taken state gives for the drives that did not come as saved. Empty for a drive that came.
    std::array<std::string, kDriveSlots> driveSaid_;
    // What the other media the record names said (a tape that cannot be opened again), as said.
    std::vector<std::string> otherSaid_;
    void takeHeldMessages();
    // " (what the drive said)", or nothing.
    std::string saidBy(int device) const;
    // After a taken state: what its other media said, then one line for the drives that did not
    // come as saved, naming each and why.
    void reportWhatTheMediaSaid(const std::string& source);
    std::vector<DriveRecord> captureDrives() const;
    // The drives as they stood before the load under way.
    std::vector<DriveRecord> drivesBefore_;
    // The drives of the records on the bus again, each with its disk; a drive the load brought
    // leaves, without writing to its disk what the refused file put there.
    void putBackDrives(const std::vector<DriveRecord>& records);
    bool reloadDrives(const std::vector<DriveRecord>& records);

    SideFlags captureSideFlags() const;
    void restoreSideFlags(const SideFlags& flags);

    bool fail(const std::string& message);

    std::string lastError_;
    // The rollback snapshot and the readers keep their buffers from load to load: a whole machine's
    // chunks run to a few hundred kilobytes, allocated anew for every load otherwise.
    StateWriter rollback_{kFileVersion};
    StateReader rollbackReader_;
    StateReader bytesReader_;
    // The tape the deck held before the load took the recorded one (null for an empty deck).
    std::unique_ptr<TapeImage> replacedTape_;
    bool tapeReplaced_ = false;
};
