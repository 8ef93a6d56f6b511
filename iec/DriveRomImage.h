#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

// The 32 KB ROM area ($8000-$FFFF) of a 1571 or 1581. A 32 KB file fills it; a 16 KB file fills
// $C000-$FFFF and leaves the lower half at $FF.
class DriveRomImage {
public:
    static constexpr size_t kSize = 32768;
    using Bytes = std::array<uint8_t, kSize>;

    // False for an unreadable file or any other length (fileProblem says which); the area is then
    // all zero.
    static bool load(const std::string& path, Bytes& rom);
    // Empty when `path` names a file that opens and is one of `sizes` bytes long; otherwise why it
    // cannot be a drive's ROM, in a clause whose subject is the path (RegularFile's words for
    // something that is not a file; "no file is named" for no path).
    static std::string fileProblem(const std::string& path, std::initializer_list<uint64_t> sizes);
};
