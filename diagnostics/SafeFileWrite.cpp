#include "diagnostics/SafeFileWrite.h"

#include <filesystem>
#include <fstream>

SafeFileWrite::Outcome SafeFileWrite::replace(const std::string& path, const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path temporary = target;
    temporary += ".tmp";
    std::error_code ignored;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) return Outcome::OpenFailed;
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        if (out.fail()) {
            fs::remove(temporary, ignored);
            return Outcome::WriteFailed;
        }
    }
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary, ignored);
        return Outcome::WriteFailed;
    }
    return Outcome::Written;
}
