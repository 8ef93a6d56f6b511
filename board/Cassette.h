#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "board/TapeImage.h"
#include "vocabulary/VideoMode.h"

class Memory;
class StateWriter;
class StateReader;
struct ChunkHeader;

// What loadProgramToMemory placed in memory; all zero when nothing was loaded, with the refusal when
// the program does not fit (ProgramPlacement's words).
struct TapeLoadResult {
    bool ok = false;
    uint16_t startAddress = 0;
    uint16_t endAddress = 0;
    std::string refusal;
};

// The datasette: one tape image, the PLAY key and the motor. CIA1 clocks it once per machine cycle
// while PLAY is down and the processor port runs the motor, and samples readLevel after each tick.
class Cassette {
public:
    Cassette() = default;
    virtual ~Cassette();
    Cassette(const Cassette&) = delete;
    Cassette& operator=(const Cassette&) = delete;

    // readTape, then insert. Never throws; a refused file leaves the deck as it was.
    bool loadTape(const std::string& path, VideoMode videoStandard);
    // The tape file read and checked whole, the deck untouched; null when it is refused, and
    // lastError() says why in one line naming the file (the media manager reports it). A tape taken
    // with a fault passed over (unusable T64 entries) says so in notice(). Never throws.
    std::unique_ptr<TapeImage> readTape(const std::string& path, VideoMode videoStandard);
    // Puts a tape readTape has taken into the deck, in place of the one it held.
    void insert(std::unique_ptr<TapeImage> image);
    const std::string& lastError() const { return lastError_; }
    const std::string& notice() const { return notice_; }
    void play();
    void stop();
    void rewind();
    void eject();
    void motorOn() { motorRunning = true; }

    void tick() {
        if (loaded && motorRunning && playPressed && tapeImage) {
            tapeImage->tick();
            readLevel = tapeImage->level();
        } else {
            readLevel = 1;
        }
    }

    TapeImageKind tapeImageKind() const { return tapeImage ? tapeImage->kind() : TapeImageKind::TAP; }
    // Copies a T64's program to where its entry says, as every program door writes one
    // (ProgramPlacement::place); one that would run past $FFFF is refused before anything is
    // written. Only the program's bytes: starting it is the media manager's, by the rule its other
    // doors keep.
    TapeLoadResult loadProgramToMemory(bool throughProcessor);

    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);
    std::string describe(int count) const;

    std::unique_ptr<TapeImage> tapeImage;
    Memory* memory = nullptr;
    bool loaded = false;
    bool playPressed = false;
    bool motorRunning = false;
    uint8_t readLevel = 1;  // 1 = high
    bool loggingEnabled = false;  // switched by the monitor's log command

private:
    void setSense(bool closed);

    std::string lastError_;
    std::string notice_;
};
