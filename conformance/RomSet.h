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
    // The 1541's DOS, where the folder holds one: a 16 KB image in `drive`, or its two 8 KB halves
    // ($C000 in `drive`, $E000 in `driveHigh`). Empty: the runner's own test DOS.
    std::string drive;
    std::string driveHigh;

    // The free ROMs' names come first, then common names of the original images; nothing when one
    // of the three is missing (and `error` says which). A drive ROM is optional.
    static std::optional<RomSet> inFolder(const std::string& folder, std::string& error);
};
