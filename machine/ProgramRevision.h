#pragma once

// The program's name and revision, for --version, the menu's About box and its save states. Each
// program defines its own (machine/ProgramRevision.cpp; emulator-early's in early/machine/), so the
// front end and the state manager read them here instead of reaching up to the program's entry.
struct ProgramRevision {
    static const char* const kTitle;
    static const char* const kVersion;
    // The program's own name ("emulator", "emulator-early"), which its save states carry.
    static const char* const kProgram;
};
