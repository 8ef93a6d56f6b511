#pragma once

#include <optional>
#include <string>

// The three ROM images the machine powers on with, found in one folder by their usual file names.
struct RomSet {
    std::string basic;
    std::string kernal;
    std::string characters;
    // The character ROM of the picture runs. Their glyph mask can only leave out the pixels of a glyph
    // that is not blank, so a free font fits them only where it is blank exactly where the original is.
    std::string pictureCharacters;

    // The free ROMs' names come first, then common names of the original images; nothing when one
    // of the three is missing (and `error` says which).
    static std::optional<RomSet> inFolder(const std::string& folder, std::string& error);
};
