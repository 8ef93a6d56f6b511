/*
 * Picks the settings path from two environment values and makes sure its folder exists before
 * handing the path out. An empty string is the failure answer at both stages.
 */
#include "frontend/WindowLayoutFile.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string WindowLayoutFile::pathFor(const char* xdgConfigHome, const char* home) {
    // A relative XDG_CONFIG_HOME is to be ignored: it would name a folder below wherever the
    // program was started.
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/')
        return (std::filesystem::path(xdgConfigHome) / "brinvale" / "imgui.ini").string();
    if (home != nullptr && home[0] != '\0')
        return (std::filesystem::path(home) / ".config" / "brinvale" / "imgui.ini").string();
    // HOME set to an empty string ends here too, as if it were unset.
    return {};
}

std::string WindowLayoutFile::prepareForUser(std::string& why) {
    const std::string path = pathFor(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    if (path.empty()) {
        why = "neither XDG_CONFIG_HOME nor HOME names a folder";
        return {};
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A folder already there is no error for create_directories. is_directory writes to the same
    // error code, so the message carries the reason of whichever call failed, if it gave one.
    if (error || !std::filesystem::is_directory(folder, error)) {
        why = "cannot make the folder " + folder.string() + (error ? ": " + error.message() : std::string());
        return {};
    }
    return path;
}
