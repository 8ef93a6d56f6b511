#pragma once

#include <cstdint>

#include "frontend/UiActionFields.h"

// What the early menu overlay can ask of the machine. The numbers are part of the queue contract:
// 0-8 are those of the current program, the rest are packed (no program-with-cartridge load, no
// IDE64 requests); 15 is not assigned.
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
    InsertCartridge = 9,
    LoadT64 = 10,
    InsertTap = 11,
    CreateDisk = 12,
    EjectDisk = 13,
    EjectCartridge = 14,
    PressCartridgeButton = 16,
    SetCartridgeSwitch = 17,
    TapePlay = 18,
    TapeStop = 19,
    TapeRewind = 20,
    TapeEject = 21,
    AssignPad1Port1 = 22,
    AssignPad1Port2 = 23,
    AssignPad2Port1 = 24,
    AssignPad2Port2 = 25,
    ClearPort1Pad = 26,
    ClearPort2Pad = 27,
    SwapPortPads = 28,
    ToggleJoystick1 = 29,
    ToggleJoystick2 = 30,
    Sid6581 = 31,
    Sid8580 = 32,
    SetReuSize = 33,
    OpenMonitor = 34,
    Quit = 35,
};

// One queued user action.
struct UiAction : UiActionFields {
    static UiAction of(UiActionKind kind) {
        UiAction action;
        action.kind = static_cast<int32_t>(kind);
        return action;
    }
};
