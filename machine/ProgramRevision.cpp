#include "program/ProgramOptions.h"

const char* const ProgramOptions::kTitle = "Brinvale";
const char* const ProgramOptions::kVersion = "v0.8.2.3-alpha";
