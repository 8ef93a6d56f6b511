#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Replaces a file only once its new contents are wholly written: the bytes go to a temporary file
// beside the target, which is then renamed over it. A failure at any step leaves the old file as it
// was and removes the temporary one.
class SafeFileWrite {
public:
    enum class Outcome : uint8_t { Written, OpenFailed, WriteFailed };

    static Outcome replace(const std::string& path, const uint8_t* data, size_t size);
};
