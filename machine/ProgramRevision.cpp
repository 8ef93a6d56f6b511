/*
 * Supplies the name, version and program strings for the emulator build.
 */
#include "machine/ProgramRevision.h"

const char* const ProgramRevision::kTitle = "Brinvale";
const char* const ProgramRevision::kVersion = "v0.8.2.3-alpha";
const char* const ProgramRevision::kProgram = "emulator";
