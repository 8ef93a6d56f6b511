#include "conformance/RomSet.h"

#include <array>
#include <utility>
#include <filesystem>

namespace {

std::optional<std::string> firstPresent(const std::string& folder, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        std::error_code ignored;
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        if (std::filesystem::is_regular_file(path, ignored)) return path.string();
    }
    return std::nullopt;
}

}  // namespace

std::optional<RomSet> RomSet::inFolder(const std::string& folder, std::string& error) {
    const auto basic = firstPresent(folder, {"basic_generic.rom", "basic.rom", "basic.901226-01.bin", "basic"});
    const auto kernal = firstPresent(folder, {"kernal_generic.rom", "kernal.rom", "kernal.901227-03.bin", "kernal"});
    const auto characters =
        firstPresent(folder, {"chargen_openroms.rom", "chargen.rom", "characters.901225-01.bin", "chargen"});
    std::string missing;
    if (!basic) missing += " BASIC (basic_generic.rom or basic.rom)";
    if (!kernal) missing += " KERNAL (kernal_generic.rom or kernal.rom)";
    if (!characters) missing += " character ROM (chargen_openroms.rom or chargen.rom)";
    if (!missing.empty()) {
        error = "ROM folder '" + folder + "' lacks:" + missing;
        return std::nullopt;
    }
    // The Open ROMs font also leaves '#' ($23) of its first set blank, so the picture runs take the
    // other free font, whose blank glyphs are the original's ($20 and $60 of both sets). The programs
    // keep the first: a few compare character ROM bytes, and its bytes are the ones they know.
    const auto pictureCharacters = firstPresent(folder, {"chargen_pxlfont_2.3.rom"});
    RomSet set{*basic, *kernal, *characters, pictureCharacters.value_or(*characters), {}, {}};
    // The whole 16 KB first, then the halves, each pair under the names dumps commonly carry.
    if (const auto whole = firstPresent(folder, {"dos1541", "dos1541.rom", "1541.rom", "1541-II.rom",
                                                 "1541-II.251968-03.bin", "dos1541-325302-01+901229-05.bin"})) {
        set.drive = *whole;
        return set;
    }
    static constexpr std::pair<const char*, const char*> kHalves[] = {
        {"1541-c000.rom", "1541-e000.rom"},
        {"1541-c000.325302-01.bin", "1541-e000.901229-05.bin"},
        {"1541.LO.ROM", "1541.HI.ROM"},
    };
    for (const auto& [low, high] : kHalves) {
        const auto lowPath = firstPresent(folder, {low});
        const auto highPath = firstPresent(folder, {high});
        if (!lowPath || !highPath) continue;
        set.drive = *lowPath;
        set.driveHigh = *highPath;
        break;
    }
    return set;
}
