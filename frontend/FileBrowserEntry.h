#pragma once

#include <filesystem>
#include <string>

// One entry of the browser's listing: its file name in the current directory, and whether it is a
// directory (symbolic links followed).
struct FileBrowserEntry {
    std::string name;
    bool directory = false;
};

// The listing order: directories (and links to them) first, then file names byte by byte.
bool directoryEntryLess(const std::filesystem::directory_entry& a, const std::filesystem::directory_entry& b);
bool directoryEntryLess(const FileBrowserEntry& a, const FileBrowserEntry& b);
