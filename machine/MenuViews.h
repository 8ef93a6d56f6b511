#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "iec/IndicatorLampView.h"

// The parts of the menu's status record that every build shares: how a drive, a cartridge switch and
// a cartridge button are shown, and the record's common fields. The machine fills the record, so the
// machine floor owns it; the menu above reads it.

struct DriveSnapshot {
    int32_t driveNumber = 0;
    bool present = false;
    bool diskPresent = false;
    std::string modelName;
    std::string imagePath;
    int32_t driveModel = 0;
    std::vector<IndicatorLampView> lamps;
    bool hasPosition = false;
    int32_t track = -1;
    int32_t sector = -1;
};

// The datasette as the status strip shows it: the image, the PLAY key, the motor and how far the
// tape has played.
struct TapeView {
    bool inserted = false;
    // A TAP plays pulses; a T64's program is copied into memory and has no position.
    bool playsPulses = false;
    std::string path;
    bool playDown = false;
    // The tape moves: PLAY is down and the processor port powers the motor.
    bool motorOn = false;
    uint64_t playedCycles = 0;
    uint64_t lengthCycles = 0;
    double cyclesPerSecond = 985248.0;
};

struct CartridgeSwitchView {
    std::string label;
    std::vector<std::string> positionNames;
    int32_t position = 0;
};

struct CartridgeButtonView {
    int32_t id = 0;
    std::string label;
    bool enabled = true;
};

// What the menu overlay may know of the machine in every build; each build's UiStatusSnapshot adds
// its own fields.
struct UiStatusFields {
    bool diskAttached = false;
    std::string diskPath;
    bool cartridgeAttached = false;
    std::string cartridgePath;
    bool tapeAttached = false;
    std::string tapePath;
    std::string programPath;
    bool reuEnabled = false;
    uint32_t reuSizeKb = 0;
    bool joystick1Attached = false;
    bool joystick2Attached = false;
    std::string pad1Name = "None";
    std::string pad2Name = "None";
    bool paused = false;
    // Until the first snapshot is published the menu shows PAL and the 8580 as chosen.
    bool pal = true;
    bool sid8580 = true;
    std::vector<DriveSnapshot> drives;
    TapeView tape;
    std::vector<CartridgeSwitchView> switches;
    std::vector<CartridgeButtonView> buttons;
    // Why requests run in this pass failed (a state file not written, an image refused), in order;
    // the overlay tells each one to the user.
    std::vector<std::string> failureMessages;
};
