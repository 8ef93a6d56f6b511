#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/FileBrowserEntry.h"

// The overlay's one file browser: where it stands, what it may pick, and what the user has picked
// or typed so far. The directory survives closing, so the next dialog opens where the last ended.
struct FileBrowserState {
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
