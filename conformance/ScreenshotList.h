#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conformance/RunList.h"

// One picture run: a program whose result is the screen it leaves, the reference picture of that
// screen and where the reference has the text window's top-left corner.
struct PictureRun {
    // Its options as the list gives them (separated by ';'), so that its name is the path and those.
    // The budget counts from power-on.
    ListedRun run;
    std::string reference;  // relative to the list's folder
    int referenceX = 0;
    int referenceY = 0;
};

// The list of picture runs: a header line, then "path,cycles,options,reference,reference_x,reference_y"
// a line, the options separated by ';'.
class ScreenshotList {
public:
    // Parses a whole list; on a malformed line returns nothing and says why in `error`.
    static std::optional<std::vector<PictureRun>> parse(std::string_view text, std::string& error);

    static constexpr int kLargestCorner = 4096;
};
