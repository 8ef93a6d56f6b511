#pragma once

#include <optional>
#include <string>

// The three ROM images the machine powers on with, found in one folder by their usual file names.
struct RomSet {
    std::string basic;
    std::string kernal;
    std::string characters;

    // The free ROMs' names come first, then common names of the original images; nothing when one
    // of the three is missing (and `error` says which).
    static std::optional<RomSet> inFolder(const std::string& folder, std::string& error);
};
