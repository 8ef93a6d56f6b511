#include "iec/DriveRomImage.h"

#include <fstream>
#include <vector>

#include "diagnostics/RegularFile.h"

bool DriveRomImage::load(const std::string& path, Bytes& rom) {
    rom.fill(0);
    if (!RegularFile::refusal("", path).empty()) return false;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in.is_open()) return false;
    const std::streamoff length = in.tellg();
    if (length != std::streamoff(kSize) && length != std::streamoff(kSize / 2)) return false;
    std::vector<uint8_t> bytes(size_t(length), 0);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(length))) return false;
    rom.fill(0xFF);
    std::copy(bytes.begin(), bytes.end(), rom.begin() + ptrdiff_t(kSize - bytes.size()));
    return true;
}
