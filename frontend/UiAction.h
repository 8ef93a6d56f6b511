/*
 * Defines the numbered requests and the record that carries one of them from the overlay to the
 * bridge. The kind is stored as a plain int32_t, so a reader casts it back and has to cope with
 * numbers that have no name.
 */
#pragma once

#include <cstdint>

#include "frontend/UiActionFields.h"

// What the menu overlay can ask of the machine. The numbers are part of the queue contract; 16 is
// not assigned.
enum class UiActionKind : int32_t {
    SaveState = 0,
    LoadState = 1,
    WarmReset = 2,
    ColdReset = 3,
    SetPal = 4,
    SetNtsc = 5,
    TogglePause = 6,
    InsertDisk = 7,
    LoadProgram = 8,
    LoadProgramWithCartridge = 9,
    InsertCartridge = 10,
    LoadT64 = 11,
    InsertTap = 12,
    CreateDisk = 13,
    EjectDisk = 14,
    EjectCartridge = 15,
    PressCartridgeButton = 17,
    SetCartridgeSwitch = 18,
    Ide64LoadImage = 19,
    Ide64CreateImage = 20,
    Ide64SaveImage = 21,
    Ide64EjectImage = 22,
    TapePlay = 23,
    TapeStop = 24,
    TapeRewind = 25,
    TapeEject = 26,
    // From here to ToggleJoystick2 the numbers must stay together, because UIBridge::runAction
    // recognises input actions by this range.
    AssignPad1Port1 = 27,
    AssignPad1Port2 = 28,
    AssignPad2Port1 = 29,
    AssignPad2Port2 = 30,
    ClearPort1Pad = 31,
    ClearPort2Pad = 32,
    SwapPortPads = 33,
    ToggleJoystick1 = 34,
    ToggleJoystick2 = 35,
    Sid6581 = 36,
    Sid8580 = 37,
    SetReuSize = 38,
    OpenMonitor = 39,
    Quit = 40,
};

// One queued user action.
struct UiAction : UiActionFields {
    int32_t ide64Unit = 0;
    int32_t ide64Size = 0;
    bool readOnly = false;

    // Sets the kind alone; the rest keeps its defaults, such as drive 8 and model 1.
    static UiAction of(UiActionKind kind) {
        UiAction action;
        action.kind = static_cast<int32_t>(kind);
        return action;
    }
};
