#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/DriveBay.h"
#include "machine/Ide64Images.h"
#include "machine/ImageHolders.h"
#include "machine/MenuViews.h"
#include "vocabulary/VideoMode.h"

class Cartridge;
class ICartridgeHost;
class IECBUS;
class Memory;
class PLA;
class REU;
class CPU;
class Vic;
class TraceManager;
class Cassette;
class TapeImage;
class Logger;
class Drive;
class StateReader;
class StateWriter;
struct ChunkHeader;

// Attaches and removes what the user plugs into the machine and keeps the record of it, which the
// menu shows and the resets consult. Every request reports a refusal on standard error and keeps it
// as lastMessage until the next request starts, and among the messages the window takes, so that
// the media named on the command line are refused in the window as those of the menu are.
class MediaManager {
public:
    using DriveSlots = std::array<std::unique_ptr<Drive>, 16>;

    MediaManager(std::unique_ptr<Cartridge>* cartridgeSlot, DriveSlots* drives, ICartridgeHost* cartridgeHost,
                 IECBUS* iecBus, Memory* memory, PLA* pla, REU* reu, CPU* cpu, Vic* vic, TraceManager* traceManager, Cassette* cassette,
                 Logger* logger, std::string drive1541LoRom, std::string drive1541HiRom, std::string drive1571Rom,
                 std::string drive1581Rom, std::function<void()> requestBusReset,
                 std::function<void()> resetMachineCallback);
    virtual ~MediaManager();

    // Cartridge.
    // attachCartridge takes its path from cartridgePath, stored there by the caller.
    void attachCartridge();
    void detachCartridge();
    // Empties the port and hands it its collaborators again.
    void rewireCartridge();
    void pressCartridgeButton(int id);
    void setCartridgeSwitch(int index, int position);
    // The expansion port's cartridge (plugged in or not); null when the machine has no port.
    Cartridge* cartridgeInSlot() const { return cartridgeSlot ? cartridgeSlot->get() : nullptr; }

    // Tape. insertTape and loadT64 take the tape tapePath names, stored there by the caller; a file
    // refused (for itself, or for a T64 program that does not fit in memory) leaves the deck as it
    // was, and the record names the tape the deck holds again.
    void insertTape();
    void loadT64();
    void reopenTape();
    void tapePlay();
    void tapeStop();
    void tapeRewind();
    void tapeEject();

    // REU: code 0 disables it; any change of the unit resets the machine.
    void enableReu(uint8_t code);
    void disableReu();

    // Save state: the "MED0" chunk (the record only; cartridge and tape chunks restore the media).
    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);
    // The drives a loaded record lists go on the bus only once the whole state was taken: a refused
    // state must not leave a drive it created or a disk it changed. The state manager calls one of
    // these after every load. fitLoadedDrives puts each listed drive of its model on the bus, with
    // its disk or empty, and takes off the drives the record does not list (nothing changes when
    // the load read no record). What the bay says meanwhile is held (see holdMessagesFor).
    void fitLoadedDrives();
    void dropLoadedDrives();

    // While messages are held for a device (holdMessagesFor, until holdMessagesFor(0), or a
    // MessageHold), report keeps each refusal here with that device instead of telling standard error
    // and the window: a state load tells what its drives said in its own one line, or nothing of it
    // when the state is refused for something else. What keep is given has been on standard error
    // already (a disk saved beside its file, one that stays in its drive) and still reaches the window.
    struct HeldMessage {
        int device = 0;
        std::string text;
    };
    void holdMessagesFor(int device) { heldFor_ = device; }
    std::vector<HeldMessage> takeHeldMessages() { return std::exchange(held_, {}); }
    // The device of refusals said for no drive (a tape the record names that cannot be opened again).
    static constexpr int kOtherMedia = -1;
    class MessageHold {
    public:
        MessageHold(MediaManager& media, int device) : media_(media) { media_.holdMessagesFor(device); }
        ~MessageHold() { media_.holdMessagesFor(0); }
        MessageHold(const MessageHold&) = delete;
        MessageHold& operator=(const MessageHold&) = delete;

    private:
        MediaManager& media_;
    };

    // Programs (PRG or P00). loadProgram checks the whole file before it touches the machine: a
    // refused file leaves it as it was. The image is written kAutoloadPasses passes later.
    bool loadProgram(bool keep);
    void loadPendingProgram(bool keep);
    bool readProgramFile();
    void tickAutoload();
    // False, after reporting, for an image that does not fit (a save state's is checked when the
    // state is loaded; one set by other hands here); nothing is written then.
    bool loadProgramImage();

    // Machine start: the cartridge, tape or program named on the command line.
    void bootAttachedMedia();

    static std::string lowerExtension(const std::string& path);

    // Where an image's program bytes go.
    struct ProgramLayout {
        uint16_t loadAddress = 0;
        size_t offset = 0;  // of the first program byte in the image
        size_t length = 0;  // program bytes
    };
    // The layout of a PRG or P00 image, or the message that refuses it: too small, or running past
    // the end of memory (ProgramPlacement).
    static bool programLayout(const std::vector<uint8_t>& image, ProgramLayout& layout, std::string& problem);
    // Whether an image is a P00: it begins with the signature, or with as much of it as it holds.
    static bool isP00(std::span<const uint8_t> image);
    // A program as a P00 image: its header says where it goes, whatever its first bytes.
    static std::vector<uint8_t> p00Image(uint16_t loadAddress, std::span<const uint8_t> program);

    static constexpr int32_t kAutoloadPasses = 140;
    // The devices the media record lists a drive for.
    static constexpr uint8_t kFirstDiskDevice = 8;
    static constexpr uint8_t kLastDiskDevice = 11;
    static constexpr std::string_view kP00Signature = "C64File";
    static constexpr size_t kP00HeaderSize = 26;
    // A P00 header, the load address and 64 KiB of program.
    static constexpr uintmax_t kMaxProgramFileSize = kP00HeaderSize + 2 + 65536;
    // Where BASIC programs go; the one load address at which a program is started.
    static constexpr uint16_t kBasicStart = 0x0801;
    // An image without its load address and at least one program byte (a program of no bytes).
    static constexpr const char* kTooSmall = "Error: PRG/P00 image is too small.";
    // A T64 or TAP named as a program: it goes in through the datasette's door, which reads it as a tape.
    static constexpr const char* kTapeNotProgram =
        "Error: A tape image is not a program file: it goes into the datasette (--tape, or the File menu's Datasette)";

    // The machine's expansion port and what a cartridge plugged into it may ask of the machine.
    std::unique_ptr<Cartridge>* cartridgeSlot = nullptr;
    DriveSlots* drives = nullptr;
    ICartridgeHost* cartridgeHost = nullptr;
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
    // The last refusal or notice of a request; empty after a request that went well.
    std::string lastMessage;
    // Reports a refusal on standard error and keeps it for the window.
    void report(const std::string& message);
    // Keeps a refusal or notice that standard error has had already (from the part that refused) for
    // the window; an empty one only clears lastMessage.
    void keep(const std::string& message);
    // The messages kept since the last call, oldest first. Nobody may take them (a headless
    // machine): beyond kMaxKeptMessages the oldest are dropped.
    std::vector<std::string> takeMessages();
    static constexpr size_t kMaxKeptMessages = 32;

    // Who holds which image file: the one rule every door below asks.
    ImageHolders holders{*this};
    // Drives 8 to 11 and the IDE64 cartridge's images, on this record.
    DriveBay disks{*this};
    Ide64Images ide64{*this};

private:
    // Starts a placed program as every door does: RUN for a BASIC program at $0801 only.
    void startProgram(uint16_t loadAddress);
    static std::string asFieldProblem(const std::string& refusal);
    bool openT64();
    // A tape readTape has taken goes into the deck and the record names it.
    void takeTape(std::unique_ptr<TapeImage> image);
    // Reports why the tape named in the record was refused; the deck is as it was, and so the
    // record names the tape it holds again.
    void refuseTape(const std::string& why);
    void scheduleT64Program();
    // The tape named at start goes in (a T64's program waits for the count-down, so BASIC's
    // start-up does not wipe it); a program named with it is dropped with a message.
    void bootTape();
    // At start a cartridge goes in alone: a tape or program named with it that never reached the
    // machine leaves the record, or the count-down or a save state would act on a file never read.
    void dropTapeNamedWithCartridge();
    void dropProgramNamedWithCartridge(const std::string& why);
    void wireCartridge(Cartridge& cartridge);

    // A drive of a loaded record; an empty path for a drive without a disk.
    struct DriveEntry {
        int device;
        int model;
        std::string path;
    };
    std::vector<DriveEntry> loadedDrives;
    bool recordLoaded = false;

    // The image of the running cartridge: a refused attach puts cartridgePath back to it.
    std::string cartridgePathInUse;
    std::vector<std::string> keptMessages_;
    int heldFor_ = 0;
    std::vector<HeldMessage> held_;
};
