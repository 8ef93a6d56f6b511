#include "diagnostics/SafeFileWrite.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

std::string systemAnswer(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : std::string(); }

}  // namespace

SafeFileWrite::Outcome SafeFileWrite::replace(const std::string& path, const uint8_t* data, size_t size) {
    std::string why;
    return replace(path, data, size, why);
}

SafeFileWrite::Outcome SafeFileWrite::replace(const std::string& path, const uint8_t* data, size_t size,
                                              std::string& why) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path temporary = target;
    temporary += ".tmp";
    std::error_code ignored;
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) {
        why = "the temporary file '" + temporary.string() + "' could not be created" + systemAnswer(errno);
        return Outcome::OpenFailed;
    }
    // The bytes reach the disk before the rename, so a crash never leaves a renamed, empty file.
    bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
    written = written && std::fflush(out) == 0 && ::fsync(fileno(out)) == 0;
    const int writeError = written ? 0 : errno;
    written = std::fclose(out) == 0 && written;
    if (!written) {
        why = "the temporary file '" + temporary.string() + "' could not be written" +
              systemAnswer(writeError != 0 ? writeError : errno);
        fs::remove(temporary, ignored);
        return Outcome::WriteFailed;
    }
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) {
        why = "the temporary file could not replace it: " + error.message();
        fs::remove(temporary, ignored);
        return Outcome::WriteFailed;
    }
    return Outcome::Written;
}
