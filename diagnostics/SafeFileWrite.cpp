#include "diagnostics/SafeFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "diagnostics/RegularFile.h"

namespace {

std::string systemAnswer(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : std::string(); }

// Opened without waiting: a FIFO left where the temporary file goes would hold a blocking open
// until something read it, and is refused instead (it is not ours to remove), as is a link to a
// device, whose rename would put the link in the target's place.
std::FILE* openTemporary(const std::string& temporary, std::string& why) {
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        const int error = errno;
        why = RegularFile::refusal("the temporary file", temporary);
        if (why.empty()) why = "the temporary file '" + temporary + "' could not be created" + systemAnswer(error);
        return nullptr;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        why = "the temporary file '" + temporary + "' could not be examined" + systemAnswer(errno);
    } else {
        why = RegularFile::refusalOfMode("the temporary file", temporary, status.st_mode);
    }
    std::FILE* out = nullptr;
    if (why.empty()) {
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags >= 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0) out = ::fdopen(descriptor, "wb");
        if (out == nullptr) why = "the temporary file '" + temporary + "' could not be opened" + systemAnswer(errno);
    }
    if (out == nullptr) ::close(descriptor);
    return out;
}

// A symbolic link stays a link and the file it points to is replaced: the rename would otherwise
// put a file of its own in the link's place, and the file the link points to, as every other name of
// it shows it, would keep the old bytes. A link that points nowhere is replaced as it is.
std::filesystem::path throughLinks(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return path;
    std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? std::filesystem::path(path) : resolved;
}

}  // namespace

SafeFileWrite::Outcome SafeFileWrite::replace(const std::string& path, const uint8_t* data, size_t size) {
    std::string why;
    return replace(path, data, size, why);
}

SafeFileWrite::Outcome SafeFileWrite::replace(const std::string& path, const uint8_t* data, size_t size,
                                              std::string& why) {
    namespace fs = std::filesystem;
    const fs::path target = throughLinks(path);
    fs::path temporary = target;
    temporary += ".tmp";
    std::error_code ignored;
    // A directory or a FIFO in the target's place is the user's, not an old copy: the rename would
    // fail on the one and silently replace the other.
    if (const std::string refusal = RegularFile::refusal("", path); !refusal.empty()) {
        why = refusal;
        return Outcome::OpenFailed;
    }
    std::FILE* out = openTemporary(temporary.string(), why);
    if (out == nullptr) return Outcome::OpenFailed;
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
