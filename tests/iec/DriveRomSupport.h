#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "diagnostics/ScratchDir.h"

// The project's drive test ROMs are assembled from tests/iec/asm into .prg files; a drive takes the
// bytes without the load address.
inline std::string testDriveRom(const ScratchDir& dir, const std::string& stem) {
    std::ifstream in(std::string(BRINVALE_ASM_DIR) + "/" + stem + ".prg", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = dir.file(stem + ".rom");
    std::ofstream out(path, std::ios::binary);
    if (bytes.size() > 2) out.write(bytes.data() + 2, std::streamsize(bytes.size() - 2));
    return path;
}

inline std::vector<uint8_t> fileBytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
