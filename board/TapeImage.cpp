#include "board/TapeImage.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>

#include "board/T64.h"
#include "board/TAP.h"
#include "diagnostics/RegularFile.h"
#include "diagnostics/StateReader.h"

namespace {

// Larger files are refused before any memory is reserved for them: no real tape comes close.
constexpr std::streamoff kMaxTapeFileBytes = 64LL * 1024 * 1024;

}  // namespace

uint32_t TapeImage::pulseLength(uint64_t) const { return 0; }

void TapeImage::saveState(StateWriter&) const {}

// An image that plays no pulses (a T64) has no position to take.
bool TapeImage::loadState(const ChunkHeader&, StateReader& reader) {
    return reader.refuse("tape position", "is for a tape of pulses, and the tape in the deck plays none");
}

std::unique_ptr<TapeImage> TapeImage::create(const std::string& path) {
    if (path.size() < 4) return nullptr;
    std::string ending = path.substr(path.size() - 4);
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ending == ".tap") return std::make_unique<TAP>();
    if (ending == ".t64") return std::make_unique<T64>();
    return nullptr;
}

bool TapeImage::readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    if (const std::string refusal = RegularFile::refusal("Tape file", path); !refusal.empty()) {
        reportError("Error: " + refusal);
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        reportError("Failed to open TAPE file: " + path);
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0 || size > kMaxTapeFileBytes) {
        reportError(size < 0 ? "Failed to read TAPE file: " + path : "Error: Tape file is too large: " + path);
        return false;
    }
    file.seekg(0, std::ios::beg);
    std::vector<uint8_t> contents(static_cast<size_t>(size));
    if (size > 0 && !file.read(reinterpret_cast<char*>(contents.data()), size)) {
        reportError("Failed to read TAPE file: " + path);
        return false;
    }
    bytes = std::move(contents);
    return true;
}

void TapeImage::reportError(const std::string& message) { std::cerr << message << std::endl; }
