#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A tape file written for one test and removed with the object.
class TempTapeFile {
public:
    TempTapeFile(const std::vector<uint8_t>& bytes, const std::string& extension) {
        static std::atomic<int> counter{0};
        path_ = (std::filesystem::temp_directory_path() /
                 ("brinvale-tape-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + extension))
                    .string();
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempTapeFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TempTapeFile(const TempTapeFile&) = delete;
    TempTapeFile& operator=(const TempTapeFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A TAP file: the 20-byte header (data size = the data's length) followed by the pulse bytes.
inline std::vector<uint8_t> makeTap(uint8_t version, const std::vector<uint8_t>& data, uint8_t video = 0,
                                    const char* signature = "C64-TAPE-RAW") {
    std::vector<uint8_t> bytes(signature, signature + 12);
    bytes.push_back(version);
    bytes.push_back(0);  // platform
    bytes.push_back(video);
    bytes.push_back(0);
    const uint32_t size = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(size >> (8 * i)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// A version-1 long value: zero byte, then the exact cycle count in 24 bits.
inline std::vector<uint8_t> longValue(uint32_t cycles) {
    return {0, static_cast<uint8_t>(cycles), static_cast<uint8_t>(cycles >> 8), static_cast<uint8_t>(cycles >> 16)};
}

inline std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A T64 archive: 64-byte header with the given signature (at `signatureOffset`) and version, a
// directory of `slots` entries, then `data` at offset 64 + 32 × slots.
struct T64Entry {
    uint8_t type = 1;
    uint16_t start = 0x0801;
    uint16_t end = 0x0801;
    uint32_t offset = 0;  // 0: the data's own position right after the directory
};

inline std::vector<uint8_t> makeT64(const std::vector<T64Entry>& entries, const std::vector<uint8_t>& data,
                                    uint16_t version = 0x0101, const std::string& signature = "C64S tape image file",
                                    size_t signatureOffset = 0) {
    const size_t slots = entries.size();
    std::vector<uint8_t> bytes(64 + 32 * slots, 0);
    std::copy(signature.begin(), signature.end(), bytes.begin() + static_cast<long>(signatureOffset));
    bytes[32] = static_cast<uint8_t>(version);
    bytes[33] = static_cast<uint8_t>(version >> 8);
    bytes[34] = static_cast<uint8_t>(slots);
    bytes[36] = static_cast<uint8_t>(slots);
    const uint32_t dataStart = static_cast<uint32_t>(bytes.size());
    for (size_t i = 0; i < slots; ++i) {
        uint8_t* e = bytes.data() + 64 + 32 * i;
        const T64Entry& entry = entries[i];
        const uint32_t offset = entry.offset ? entry.offset : dataStart;
        e[0] = entry.type;
        e[1] = 0x82;
        e[2] = static_cast<uint8_t>(entry.start);
        e[3] = static_cast<uint8_t>(entry.start >> 8);
        e[4] = static_cast<uint8_t>(entry.end);
        e[5] = static_cast<uint8_t>(entry.end >> 8);
        for (int b = 0; b < 4; ++b) e[8 + b] = static_cast<uint8_t>(offset >> (8 * b));
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}
