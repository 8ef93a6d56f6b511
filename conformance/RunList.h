#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vocabulary/SidModel.h"
#include "vocabulary/VideoMode.h"

// How the machine must be fitted for one run, from the options listed beside a program.
struct RunSettings {
    VideoMode video = VideoMode::PAL;
    std::optional<SidModel> sid;  // empty: the machine's default chip
    uint8_t reuCode = 0;          // REU model code (0: no REU)
    std::string skipReason;       // not empty: this machine cannot run the program as asked
};

// One line of a program list: a test program, the cycles a real machine gives it, and its options.
struct ListedRun {
    std::string path;     // relative to the list's folder
    uint64_t budget = 0;  // cycles after the start
    std::string options;  // as listed, comma separated
    RunSettings settings;

    // The run's name in reports and expect files: the path, then the options after a space. A program
    // listed twice with different options is two runs with two names.
    std::string name() const { return options.empty() ? path : path + " " + options; }
};

// The options a line may carry, and the list file ("path,cycles[,option...]" a line).
class RunList {
public:
    // Reads the settings from comma-separated options; an option this machine cannot honour (the
    // 8565 VIC-II) or does not know sets the skip reason.
    static RunSettings settingsFor(std::string_view options);
    // Parses a whole list; on a malformed line returns nothing and says why in `error`.
    static std::optional<std::vector<ListedRun>> parse(std::string_view text, std::string& error);
    // REU model code for an option such as "reu512k" or "reu16m"; 0 when it names no REU.
    static uint8_t reuCodeFor(std::string_view option);
};
