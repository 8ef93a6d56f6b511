#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What every build's browser record holds: where it stands, what it may pick, and what the user has
// picked or typed so far.
struct FileBrowserFields {
    static constexpr int32_t kOpenMode = 0;
    static constexpr int32_t kSaveMode = 1;

    bool fileDialogOpen = false;
    bool allowOverwrite = false;
    int32_t mode = kOpenMode;
    std::string title;
    std::filesystem::path currentDirectory;
    std::vector<std::string> extensions;
    std::string selectedName;
    std::string saveName;
    std::string errorMessage;
};

// One entry of the browser's listing: its file name in the current directory, and whether it is a
// directory (symbolic links followed).
struct FileBrowserEntry {
    std::string name;
    bool directory = false;
};

// The listing order: directories (and links to them) first, then file names byte by byte.
bool directoryEntryLess(const std::filesystem::directory_entry& a, const std::filesystem::directory_entry& b);
bool directoryEntryLess(const FileBrowserEntry& a, const FileBrowserEntry& b);

// The directory above `directory` ("/a/b/" counts as "/a/b"); a root is its own parent, and a
// relative name without one gives an empty path.
std::filesystem::path parentDirectory(std::filesystem::path directory);
