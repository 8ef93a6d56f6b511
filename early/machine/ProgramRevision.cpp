#include "machine/ProgramRevision.h"

// The earlier revision keeps its own name so a --version line never passes for the current program.
const char* const ProgramRevision::kTitle = "Brinvale early";
const char* const ProgramRevision::kVersion = "v0.8.1-alpha";
const char* const ProgramRevision::kProgram = "emulator-early";
