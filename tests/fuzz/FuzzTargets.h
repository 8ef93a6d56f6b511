#pragma once

// The fuzz targets: each takes one input as the file (or typed text) a user hands the emulator and
// drives it through the code path that file takes. A fault aborts (or trips a sanitizer); anything
// the emulator refuses or survives returns. Each target can also write its generated seed inputs.
#include <string>

#include "tests/fuzz/FuzzSupport.h"

namespace fuzz {

struct Target {
    const char* name;
    void (*run)(Input input);
    // Writes the target's seed inputs (made from the project's own test images) into `folder`.
    void (*writeSeeds)(const std::string& folder);
};

void runCartridge(Input input);
void runTap(Input input);
void runT64(Input input);
void runProgram(Input input);
void runDisk(Input input);
void runIde64(Input input);
void runState(Input input);
void runConfig(Input input);
void runMonitor(Input input);

void seedCartridge(const std::string& folder);
void seedTap(const std::string& folder);
void seedT64(const std::string& folder);
void seedProgram(const std::string& folder);
void seedDisk(const std::string& folder);
void seedIde64(const std::string& folder);
void seedState(const std::string& folder);
void seedConfig(const std::string& folder);
void seedMonitor(const std::string& folder);

}  // namespace fuzz
