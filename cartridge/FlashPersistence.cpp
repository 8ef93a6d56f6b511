#include "cartridge/FlashPersistence.h"

#include <exception>
#include <filesystem>

#include "cartridge/CartridgeMapper.h"
#include "diagnostics/RegularFile.h"

std::string FlashPersistence::pathFor(const std::string& crtPath) {
    std::filesystem::path path = std::filesystem::u8path(crtPath);
    path.replace_extension(".cartpersist");
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The mapper writes a temporary file beside the target, which replaces the target only when the
// mapper reports a complete write: a failed write never costs the previous file.
bool FlashPersistence::write(CartridgeMapper& owner, const std::string& path, std::string& error) {
    namespace fs = std::filesystem;
    const std::string temporary = path + ".tmp";
    const std::string what = owner.persistsInImage() ? "cartridge image" : "cartridge persistence file";
    // The mapper opens the temporary file as it is: a FIFO there would hold the write, and a
    // directory in the target's place would refuse the rename only after the work.
    std::string refusal = RegularFile::refusal("", path);
    if (refusal.empty()) refusal = RegularFile::refusal("its temporary file", temporary);
    if (!refusal.empty()) {
        error = "Error: Unable to write the " + what + " '" + path + "': " + refusal;
        return false;
    }
    bool written = false;
    try {
        written = owner.savePersistentData(temporary);
    } catch (const std::exception&) {
        written = false;
    }
    std::error_code code;
    // A mapper that answers true without writing has nothing to keep: the previous file stays.
    if (written && !fs::exists(temporary, code)) return true;
    // The rename would replace a write-protected file all the same: the protection is the answer.
    const fs::perms rights = fs::status(fs::u8path(path), code).permissions();
    const bool protectedFile = !code && (rights & fs::perms::owner_write) == fs::perms::none;
    if (written && !protectedFile) {
        // The new file keeps the old one's permissions.
        if (!code) fs::permissions(temporary, rights, code);
        fs::rename(temporary, path, code);
        if (!code) return true;
    }
    std::error_code ignored;
    fs::remove(temporary, ignored);
    error = protectedFile ? "Error: The " + what + " '" + path + "' is read-only; the cartridge's changes are not saved"
                          : "Error: Unable to write the " + what + " '" + path + "'; the previous file is kept";
    return false;
}
