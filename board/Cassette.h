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

// What loadProgramToMemory placed in memory; all zero when nothing was loaded.
struct TapeLoadResult {
    bool ok = false;
    uint16_t startAddress = 0;
    uint16_t endAddress = 0;
};

// The datasette: one tape image, the PLAY key and the motor. CIA1 clocks it once per machine cycle
// while PLAY is down and the processor port runs the motor, and samples readLevel after each tick.
class Cassette {
public:
    Cassette() = default;
    virtual ~Cassette();
    Cassette(const Cassette&) = delete;
    Cassette& operator=(const Cassette&) = delete;

    // Never throws. A failed load reports on standard error and leaves the deck empty, as eject does.
    bool loadTape(const std::string& path, VideoMode videoStandard);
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
    TapeLoadResult loadProgramToMemory();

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
};
