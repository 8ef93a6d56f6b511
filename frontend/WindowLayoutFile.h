#pragma once

#include <string>

// Where the program keeps its window layout (the overlay's Dear ImGui settings): with the user's
// settings, never in the folder the program starts in, which may be a checkout.
class WindowLayoutFile {
public:
    // $XDG_CONFIG_HOME/brinvale/imgui.ini when that variable names an absolute folder, else
    // $HOME/.config/brinvale/imgui.ini; empty when neither names a folder.
    static std::string pathFor(const char* xdgConfigHome, const char* home);
    // pathFor the process's environment, its folder created when missing. Empty, with `why` saying
    // what failed, when there is no such folder and it cannot be made.
    static std::string prepareForUser(std::string& why);
};
