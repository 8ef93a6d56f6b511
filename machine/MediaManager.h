#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/VideoMode.h"

class Computer;
class IECBUS;
class Memory;
class PLA;
class REU;
class CPU;
class Vic;
class TraceManager;
class Cassette;
class Logger;
class Drive;
class StateReader;
class StateWriter;
struct ChunkHeader;
struct MachineComponents;

// Attaches and removes what the user plugs into the machine and keeps the record of it, which the
// menu shows and the resets consult. (This form covers the record, the datasette, the drive slots'
// flushing and the automatic program start's count-down; cartridge, program and disk loading come
// with their loaders.)
class MediaManager {
public:
    using DriveSlots = std::array<std::unique_ptr<Drive>, 16>;

    MediaManager(MachineComponents* components, DriveSlots* drives, Computer* computer, IECBUS* iecBus, Memory* memory,
                 PLA* pla, REU* reu, CPU* cpu, Vic* vic, TraceManager* traceManager, Cassette* cassette,
                 Logger* logger, std::string drive1541LoRom, std::string drive1541HiRom, std::string drive1571Rom,
                 std::string drive1581Rom, std::function<void()> requestBusReset,
                 std::function<void()> resetMachineCallback);
    virtual ~MediaManager();

    // Cartridge.
    void attachCartridge();
    void detachCartridge();

    // Tape.
    void insertTape();
    void loadT64();
    void reopenTape();
    void tapePlay();
    void tapeStop();
    void tapeRewind();
    void tapeEject();

    // Drives.
    void flushDrives();

    // REU: code 0 disables it; any change of the unit resets the machine.
    void enableReu(uint8_t code);
    void disableReu();

    // Save state: the "MED0" chunk (the record only; cartridge and tape chunks restore the media).
    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);

    // Programs.
    bool loadProgram(bool keep);
    void loadPendingProgram(bool keep);
    void tickAutoload();
    void loadProgramImage();

    // Machine start: the cartridge, tape or program named on the command line.
    void bootAttachedMedia();

    static std::string lowerExtension(const std::string& path);

    static constexpr int32_t kAutoloadPasses = 140;

    MachineComponents* components = nullptr;
    DriveSlots* drives = nullptr;
    Computer* computer = nullptr;
    IECBUS* iecBus = nullptr;
    Memory* memory = nullptr;
    PLA* pla = nullptr;
    REU* reu = nullptr;
    CPU* cpu = nullptr;
    Vic* vic = nullptr;
    TraceManager* traceManager = nullptr;
    Cassette* cassette = nullptr;
    Logger* logger = nullptr;
    std::string drive1541LoRom;
    std::string drive1541HiRom;
    std::string drive1571Rom;
    std::string drive1581Rom;
    VideoMode videoMode = VideoMode::NTSC;
    bool diskAttached = false;
    std::string diskPath;
    bool cartridgeAttached = false;
    std::string cartridgePath;
    bool tapeAttached = false;
    std::string tapePath;
    bool programPending = false;
    bool programInjected = false;
    int32_t autoloadCountdown = kAutoloadPasses;
    std::string programPath;
    bool reuEnabled = false;
    uint8_t reuSizeCode = 0;
    std::vector<uint8_t> programImage;
    int32_t keepCartridge = 0;
    std::function<void()> requestBusReset;
    std::function<void()> resetMachineCallback;

private:
    void startBasicProgram();
};
