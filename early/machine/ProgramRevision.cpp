#include "program/ProgramOptions.h"

// The earlier revision keeps its own name so a --version line never passes for the current program.
const char* const ProgramOptions::kTitle = "Brinvale early";
const char* const ProgramOptions::kVersion = "v0.8.1-alpha";
