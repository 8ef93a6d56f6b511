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
    // The cartridge image plugged in before power-on (empty: none). As an option gives it, the file
    // name; once placed beside its program, the path relative to the list's folder.
    std::string cartridge;
    bool fromPowerOn = false;     // the cartridge runs alone: no program is placed, nothing waits for READY
    // A 1541 is device 8 on the serial bus, powered on with the machine: the drive runs have one.
    bool drive = false;
    // The disk image in that drive (empty: an empty drive), named and placed as the cartridge is.
    std::string disk;
    bool expectTimeout = false;   // the program hangs on purpose: no report within the budget is its pass
    std::string skipReason;       // not empty: this machine cannot run the program as asked
    std::string error;            // not empty: the run is listed wrongly (an error of its own, not a skip)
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
    // Finds the run's cartridge and disk beside its program: the option's file in the folder of
    // `path`, or in `path` itself when it names a folder (ending in '/'), in which case the cartridge
    // runs alone. A file name that leaves the folder, or a folder listed with no cartridge, sets the
    // error. Also fits the drive a run of the drive folders (or with a disk) has.
    static void placeMedia(std::string_view path, RunSettings& settings);
    // Whether a run of this program has a 1541 on the bus: those of `drive/` and `vdrive/`, and those
    // of `general/fuxxortest/`, whose drive check fails without one.
    static bool hasDrive(std::string_view path);
    // Parses a whole list; on a malformed line returns nothing and says why in `error`.
    static std::optional<std::vector<ListedRun>> parse(std::string_view text, std::string& error);
    // REU model code for an option such as "reu512k" or "reu16m"; 0 when it names no REU.
    static uint8_t reuCodeFor(std::string_view option);
};
