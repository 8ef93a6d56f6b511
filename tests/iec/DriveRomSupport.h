#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "diagnostics/ScratchDir.h"

#ifdef BRINVALE_ASM_DIR
// The project's drive test ROMs are assembled from tests/<folder>/asm into .prg files; a drive takes
// the bytes without the load address.
inline std::string testDriveRom(const ScratchDir& dir, const std::string& stem) {
    std::ifstream in(std::string(BRINVALE_ASM_DIR) + "/" + stem + ".prg", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = dir.file(stem + ".rom");
    std::ofstream out(path, std::ios::binary);
    if (bytes.size() > 2) out.write(bytes.data() + 2, std::streamsize(bytes.size() - 2));
    return path;
}
#endif

inline std::vector<uint8_t> fileBytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// An 800 KB image whose bytes tell their offset, as `name` in `dir`: both programs' 1581 take it
// (the earlier one makes no blank D81), and a byte out of place shows where it came from.
inline std::string patternedD81(const ScratchDir& dir, const std::string& name = "disk.d81") {
    std::vector<uint8_t> bytes(819200);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + (i >> 8));
    const std::string path = dir.file(name);
    writeFileBytes(path, bytes);
    return path;
}

// For a death-test child: files stop growing at `limit` bytes, and a write past it fails (EFBIG) instead
// of killing the process, so a save can be cut short part-way like on a full disk.
inline void limitFileSize(rlim_t limit) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit bounds{};
    getrlimit(RLIMIT_FSIZE, &bounds);
    bounds.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &bounds);
}

inline void liftFileSizeLimit() {
    rlimit bounds{};
    getrlimit(RLIMIT_FSIZE, &bounds);
    bounds.rlim_cur = bounds.rlim_max;
    setrlimit(RLIMIT_FSIZE, &bounds);
}

// Ends a death-test child at the first check that does not hold, with its number as exit code.
inline void requireInChild(bool held, int code, const char* what) {
    if (held) return;
    std::cerr << "check " << code << " failed: " << what << std::endl;
    std::_Exit(code);
}

// In a death-test child, with a written sector in the drive: a save cut short at `limit` bytes leaves
// the old file byte-identical and no temporary file, keeps flag, data (`keepsChange`) and disk through
// flush and eject; once the limit is lifted the flush writes `expected` and the eject goes through.
template <typename ModelDrive>
void checkSaveCutShort(ModelDrive& drive, const std::string& path, rlim_t limit, const std::vector<uint8_t>& expected,
                       const std::function<bool()>& keepsChange) {
    const std::vector<uint8_t> original = fileBytesOf(path);
    limitFileSize(limit);
    drive.flushDisk();
    requireInChild(fileBytesOf(path) == original, 3, "old file byte-identical after the failed flush");
    requireInChild(!std::filesystem::exists(path + ".tmp"), 4, "no partial temporary file left");
    requireInChild(drive.disk()->modified, 5, "modified flag kept");
    drive.ejectDisk();
    requireInChild(drive.hasDisk(), 6, "a failed eject keeps the disk");
    requireInChild(fileBytesOf(path) == original, 7, "old file byte-identical after the failed eject");
    requireInChild(keepsChange(), 8, "the drive keeps the written sector");

    liftFileSizeLimit();
    drive.flushDisk();
    requireInChild(fileBytesOf(path) == expected, 9, "the next flush writes the sector");
    requireInChild(!drive.disk()->modified, 10, "saved disk no longer modified");
    drive.ejectDisk();
    requireInChild(!drive.hasDisk(), 11, "a saved disk ejects");
    std::_Exit(0);
}
