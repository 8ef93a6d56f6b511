/*
 * Reads an image file into memory for the formats and keeps the one-line reason when it cannot.
 * Each check in readWholeFile returns false through a stored error, and they run from cheapest to
 * dearest, so the buffer is sized only once the length has been accepted. A read that fails after
 * that leaves the buffer already resized.
 */
#include "iec/Disk.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "diagnostics/RegularFile.h"

bool Disk::refuse(const std::string& reason, const std::string& source) {
    error_ = "Error: " + reason + (source.empty() ? "" : " (" + source + ")");
    return false;
}

bool Disk::readWholeFile(const std::string& path, std::vector<uint8_t>& bytes,
                         const std::function<std::string(uint64_t)>& sizeProblem) {
    // RegularFile's words name the file themselves.
    if (const std::string refusal = RegularFile::refusal("Disk image", path); !refusal.empty()) {
        error_ = "Error: " + refusal;
        return false;
    }
    // Cleared so that a code left by an earlier call is not reported as the cause.
    errno = 0;
    // Opening at the end lets tellg give the length.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in.is_open()) {
        const int cause = errno;
        return refuse(cause == 0 ? "Cannot open the disk image" : "Cannot open the disk image: " + std::string(std::strerror(cause)),
                      path);
    }
    const std::streamoff length = in.tellg();
    if (length < 0) return refuse("Cannot read the disk image", path);
    if (length == 0) return refuse(kEmpty, path);
    if (const std::string problem = sizeProblem(uint64_t(length)); !problem.empty()) return refuse(problem, path);
    in.seekg(0);
    bytes.resize(size_t(length));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) return refuse("Cannot read the disk image", path);
    return true;
}
