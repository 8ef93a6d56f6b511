#pragma once

// The fuzz targets: each takes one input as the file (or typed text) a user hands the emulator and
// drives it through the code path that file takes. A fault aborts (or trips a sanitizer); anything
// the emulator refuses or survives returns. Each target can also write its generated seed inputs.
#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"

namespace fuzz {

struct Target {
    const char* name;
    void (*run)(Input input);
    // Writes the target's seed inputs (made from the project's own test images) into `folder`.
    void (*writeSeeds)(const std::string& folder);
};

// Whole-machine targets: the file as the menu hands it to a running machine.
void runCartridge(Input input);
void runTap(Input input);
void runT64(Input input);
void runProgram(Input input);
void runDisk(Input input);
void runIde64(Input input);
void runState(Input input);
void runMonitor(Input input);

// Parse-only targets: the code that turns the bytes into their in-memory form, with no machine
// behind it, checked for what it promises (a refused file applies nothing; an accepted one stays
// within the bounds it states).
void runCartridgeParse(Input input);
void runTapParse(Input input);
void runT64Parse(Input input);
void runProgramParse(Input input);
void runDiskParse(Input input);
void runIde64Parse(Input input);
void runStateChunks(Input input);
void runConfig(Input input);
void runMonitorParse(Input input);

void seedCartridge(const std::string& folder);
void seedTap(const std::string& folder);
void seedT64(const std::string& folder);
void seedProgram(const std::string& folder);
void seedDisk(const std::string& folder);
void seedIde64(const std::string& folder);
void seedState(const std::string& folder);
// libFuzzer's own mutation of a buffer (LLVMFuzzerMutate, which only a fuzz program has): its
// dictionary, the values the code under test compared against, and the rest of its mutations.
using DefaultMutate = size_t (*)(uint8_t* data, size_t size, size_t maxSize);
// The state targets' own mutation of an input (StateSketch.h), libFuzzer's own beside it: any large
// chunk, or (the video family's target) the video chip's chunks, opened more often.
size_t mutateState(uint8_t* data, size_t size, size_t maxSize, unsigned seed, DefaultMutate mutate);
size_t mutateStateVideo(uint8_t* data, size_t size, size_t maxSize, unsigned seed, DefaultMutate mutate);
// The video family's seeds: the machine at READY, and running a program that writes the video chip's
// registers on the line in progress.
void seedStateVideo(const std::string& folder);
// The whole-machine state target's seed files (name, bytes): a machine at READY, and with a
// cartridge, an REU and a tape; made once per process.
const std::vector<std::pair<std::string, Bytes>>& stateSeedFiles();
void seedStateChunks(const std::string& folder);
void seedConfig(const std::string& folder);
void seedMonitor(const std::string& folder);

}  // namespace fuzz
