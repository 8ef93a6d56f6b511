#pragma once

// The program's name and revision, for --version and the menu's About box. Each program defines its
// own (machine/ProgramRevision.cpp; emulator-early's in early/machine/), so the front end reads them
// here instead of reaching up to the program's entry.
struct ProgramRevision {
    static const char* const kTitle;
    static const char* const kVersion;
};
