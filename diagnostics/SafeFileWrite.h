#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Replaces a file only once its new contents are wholly written: the bytes go to a temporary file
// beside the target (same directory, so the rename cannot cross file systems), reach the disk, and
// the temporary file is then renamed over the target. A failure at any step leaves the old file as
// it was and removes the temporary one. Through a symbolic link, the file it points to is replaced
// and the link stays.
class SafeFileWrite {
public:
    enum class Outcome : uint8_t { Written, OpenFailed, WriteFailed };

    static Outcome replace(const std::string& path, const uint8_t* data, size_t size);
    // The same; on a failure `why` says which step failed and what the system answered.
    static Outcome replace(const std::string& path, const uint8_t* data, size_t size, std::string& why);
};
