#pragma once

#include <optional>
#include <string>

#include "conformance/RgbPicture.h"

// Reading and writing PNG pictures (through the system's stb image library). A file that is not a
// PNG, or is cut short, gives an error, never a partial picture.
class PngFile {
public:
    // Any PNG (palette, grey, RGB, with or without alpha); alpha is dropped.
    static std::optional<RgbPicture> read(const std::string& path, std::string& error);
    static std::optional<RgbPicture> decode(const std::string& bytes, std::string& error);
    // Writes an RGB PNG; false and the reason in `error` when the file cannot be written.
    static bool write(const std::string& path, const RgbPicture& picture, std::string& error);

    // Pictures larger than this either way are refused (the references are a few hundred pixels).
    static constexpr int kLargestSide = 4096;
};
