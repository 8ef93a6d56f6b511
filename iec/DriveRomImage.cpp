/*
 * Loads a drive ROM file into a fixed 32 KB area, set against its end. Loading first asks the file
 * check for a problem, then opens the file itself to read it.
 */
#include "iec/DriveRomImage.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "diagnostics/RegularFile.h"

bool DriveRomImage::load(const std::string& path, Bytes& rom) {
    rom.fill(0);
    if (!fileProblem(path, {kSize, kSize / 2}).empty()) return false;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in.is_open()) return false;
    const std::streamoff length = in.tellg();
    // Measured again on this newly opened stream, since the length sizes the buffer and the offset
    // below.
    if (length != std::streamoff(kSize) && length != std::streamoff(kSize / 2)) return false;
    std::vector<uint8_t> bytes(size_t(length), 0);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(length))) return false;
    rom.fill(0xFF);
    // A 16384-byte file lands at offset 32768 - 16384 = 16384, which is $C000; a 32768-byte one at
    // 0.
    std::copy(bytes.begin(), bytes.end(), rom.begin() + ptrdiff_t(kSize - bytes.size()));
    return true;
}

std::string DriveRomImage::fileProblem(const std::string& path, std::initializer_list<uint64_t> sizes) {
    if (path.empty()) return "no file is named";
    if (std::string refusal = RegularFile::refusal("", path); !refusal.empty()) return refusal;
    // Cleared so that an earlier failure's code is not reported as the reason here.
    errno = 0;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in.is_open()) return path + (errno == 0 ? " cannot be opened" : " cannot be opened: " + std::string(std::strerror(errno)));
    const std::streamoff length = in.tellg();
    for (const uint64_t size : sizes) {
        if (length == std::streamoff(size)) return {};
    }
    std::string expected;
    for (const uint64_t size : sizes) expected += (expected.empty() ? "" : " or ") + std::to_string(size);
    return path + " is " + std::to_string(length) + " bytes, where the ROM has " + expected + " bytes";
}
