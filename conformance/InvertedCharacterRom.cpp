/*
 * Writes an inverted copy of a character ROM to a temporary file and ties that file's life to an
 * object. make() checks the ROM's size, inverts its glyphs and writes them out; the destructor
 * deletes the file. Ownership moves with the object, and an empty path means there is nothing to
 * delete.
 */
#include "conformance/InvertedCharacterRom.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "conformance/TextFile.h"

InvertedCharacterRom::~InvertedCharacterRom() {
    if (!file.empty()) std::remove(file.c_str());
}

InvertedCharacterRom::InvertedCharacterRom(InvertedCharacterRom&& other) noexcept : file(std::move(other.file)) {
    // A moved-from string may keep its text, and the destructor would then delete the file the new
    // owner holds.
    other.file.clear();
}

InvertedCharacterRom& InvertedCharacterRom::operator=(InvertedCharacterRom&& other) noexcept {
    if (this != &other) {
        // The file held so far would have no owner once its path is overwritten.
        if (!file.empty()) std::remove(file.c_str());
        file = std::move(other.file);
        other.file.clear();
    }
    return *this;
}

std::vector<uint8_t> InvertedCharacterRom::inverted(const std::vector<uint8_t>& rom) {
    std::vector<uint8_t> result = rom;
    for (size_t glyph = 0; glyph + kGlyphBytes <= result.size(); glyph += kGlyphBytes) {
        const auto begin = result.begin() + static_cast<std::ptrdiff_t>(glyph);
        const auto end = begin + static_cast<std::ptrdiff_t>(kGlyphBytes);
        const bool clear = std::all_of(begin, end, [](uint8_t row) { return row == 0x00; });
        const bool set = std::all_of(begin, end, [](uint8_t row) { return row == 0xFF; });
        // Blank and solid glyphs stay as they are, since inverting would only turn one into the
        // other; in the rest a row of $18 becomes $E7.
        if (clear || set) continue;
        std::for_each(begin, end, [](uint8_t& row) { row = static_cast<uint8_t>(~row); });
    }
    return result;
}

std::optional<InvertedCharacterRom> InvertedCharacterRom::make(const std::string& romPath, std::string& error) {
    const std::optional<std::string> text = text_file::read(romPath);
    if (!text) {
        error = "cannot read the character ROM '" + romPath + "'";
        return std::nullopt;
    }
    if (text->size() != kSize) {
        error = "the character ROM '" + romPath + "' has " + std::to_string(text->size()) + " bytes, not " +
                std::to_string(kSize);
        return std::nullopt;
    }
    const std::vector<uint8_t> glyphs = inverted({text->begin(), text->end()});
    std::error_code ignored;
    std::string pattern = (std::filesystem::temp_directory_path(ignored) / "brinvale-chargen-XXXXXX").string();
    // mkstemp replaces the X's in place, so pattern holds the real path afterwards.
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) {
        error = "cannot make a temporary file for the inverted character ROM";
        return std::nullopt;
    }
    // Owns the file from here on, so the error returns below delete it too.
    InvertedCharacterRom rom(pattern);
    size_t written = 0;
    while (written < glyphs.size()) {
        // One write may take fewer bytes than asked for, so the loop goes on from where it
        // stopped.
        const ssize_t n = ::write(descriptor, glyphs.data() + written, glyphs.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    const bool closed = ::close(descriptor) == 0;
    if (written != glyphs.size() || !closed) {
        error = "cannot write the inverted character ROM to '" + pattern + "'";
        return std::nullopt;
    }
    return rom;
}
