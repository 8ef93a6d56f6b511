#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A character ROM with every glyph inverted, kept in a file of its own for as long as this object
// lives (a machine reads its ROMs from files, at power-on and at every reset). A machine that runs a
// program with it draws the same picture as with the plain ROM except the pixels that follow the
// glyphs; a glyph all clear or all set is kept as it is, since inverting it would turn it into the
// other (and would show a blank cell as a glyph).
class InvertedCharacterRom {
public:
    ~InvertedCharacterRom();
    InvertedCharacterRom(const InvertedCharacterRom&) = delete;
    InvertedCharacterRom& operator=(const InvertedCharacterRom&) = delete;
    InvertedCharacterRom(InvertedCharacterRom&& other) noexcept;
    InvertedCharacterRom& operator=(InvertedCharacterRom&& other) noexcept;

    // Reads the character ROM at `romPath` (4096 bytes) and writes its inverted twin to a new file in
    // the system's temporary folder; nothing and the reason in `error` when either fails.
    static std::optional<InvertedCharacterRom> make(const std::string& romPath, std::string& error);
    // The glyphs (8 bytes each) inverted, all-clear and all-set ones kept.
    static std::vector<uint8_t> inverted(const std::vector<uint8_t>& rom);

    const std::string& path() const { return file; }

    static constexpr size_t kSize = 4096;
    static constexpr size_t kGlyphBytes = 8;

private:
    explicit InvertedCharacterRom(std::string file) : file(std::move(file)) {}
    std::string file;
};
