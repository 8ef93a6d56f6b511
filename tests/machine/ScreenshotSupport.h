#pragma once

// Screenshots of an X display as the window tests read them: binary PPM files written by convert.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

inline bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
    }
};

// One header token of a PPM, skipping "#" comment lines (convert notes the source format there).
inline bool ppmToken(std::istream& in, std::string& token) {
    while (in >> token) {
        if (token[0] != '#') return true;
        std::getline(in, token);
    }
    return false;
}

// Binary PPM (P6, maxval 255) as convert writes it.
inline bool readPpm(const std::filesystem::path& path, Picture& picture) {
    std::ifstream in(path, std::ios::binary);
    std::string magic, width, height, maxval;
    if (!ppmToken(in, magic) || !ppmToken(in, width) || !ppmToken(in, height) || !ppmToken(in, maxval)) return false;
    if (magic != "P6" || maxval != "255") return false;
    picture.width = std::stoi(width);
    picture.height = std::stoi(height);
    if (picture.width <= 0 || picture.height <= 0 || picture.width > 8192 || picture.height > 8192) return false;
    in.get();
    picture.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
    return bool(in.read(reinterpret_cast<char*>(picture.rgb.data()), std::streamsize(picture.rgb.size())));
}

