/*
 * Picks the tape class for a path, reads a whole file into memory, and keeps one error and one
 * notice per load. readWholeFile clears both messages, so it has to run before headerFits and
 * checkedFile. Checks report through refuse, whose false result the caller can return directly.
 */
#include "board/TapeImage.h"

#include <algorithm>
#include <cctype>
#include <fstream>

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
    // Without this test a shorter path would make the substr start wrap round to a huge value and
    // throw.
    if (path.size() < 4) return nullptr;
    std::string ending = path.substr(path.size() - 4);
    // tolower is undefined for negative values, so each character goes through unsigned char
    // first.
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ending == ".tap") return std::make_unique<TAP>();
    if (ending == ".t64") return std::make_unique<T64>();
    return nullptr;
}

// These refusals name the file themselves.
bool TapeImage::readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    forgetMessages();
    file_ = path;
    if (const std::string refusal = RegularFile::refusal("Tape file", path); !refusal.empty()) {
        return refuse("Error: " + refusal);
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) return refuse("Error: Failed to open TAPE file: " + path);
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // tellg gives -1 on failure; caught here, it never reaches the cast to size_t, where it would
    // become an enormous length.
    if (size < 0) return refuse("Error: Failed to read TAPE file: " + path);
    if (size > kMaxTapeFileBytes) return refuse("Error: Tape file is too large: " + path);
    file.seekg(0, std::ios::beg);
    // Reading into a local vector leaves the caller's `bytes` untouched when the read fails. An
    // empty file passes here with no bytes; headerFits is what refuses it.
    std::vector<uint8_t> contents(static_cast<size_t>(size));
    if (size > 0 && !file.read(reinterpret_cast<char*>(contents.data()), size)) {
        return refuse("Error: Failed to read TAPE file: " + path);
    }
    bytes = std::move(contents);
    return true;
}

bool TapeImage::refuse(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
}

bool TapeImage::headerFits(size_t fileSize, size_t headerSize) {
    if (fileSize == 0) return refuse("Error: The tape image is empty.");
    return fileSize >= headerSize || refuse("Error: File too small to contain a valid header.");
}

bool TapeImage::checkedFile(bool accepted, const std::string& path) {
    const std::string named = " (" + path + ")";
    // The path is appended on every call, so one load should come through here once, and not with
    // a refusal from readWholeFile, which already holds it.
    if (!error_.empty()) error_ += named;
    if (!notice_.empty()) notice_ += named;
    return accepted;
}

void TapeImage::forgetMessages() {
    error_.clear();
    notice_.clear();
}
