/*
 * Checks where the window layout file goes, passing the values of XDG_CONFIG_HOME and HOME as
 * arguments, so the process's own environment plays no part.
 */
#include <gtest/gtest.h>

#include "frontend/WindowLayoutFile.h"

namespace {

TEST(WindowLayoutFile, WithTheUserSettings) {
    struct Case {
        const char* xdgConfigHome;
        const char* home;
        const char* path;
    };
    // An absolute XDG_CONFIG_HOME wins, even without a home; unset, empty or relative, it gives
    // way to .config under the home. With neither usable the path is empty.
    const Case cases[] = {
        {"/x/config", "/home/u", "/x/config/brinvale/imgui.ini"},
        {nullptr, "/home/u", "/home/u/.config/brinvale/imgui.ini"},
        {"", "/home/u", "/home/u/.config/brinvale/imgui.ini"},
        // A relative XDG_CONFIG_HOME would be below the start folder, often a checkout.
        {"config", "/home/u", "/home/u/.config/brinvale/imgui.ini"},
        {"/x/config", nullptr, "/x/config/brinvale/imgui.ini"},
        {nullptr, "", ""},
        {nullptr, nullptr, ""},
        {"config", nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowLayoutFile::pathFor(c.xdgConfigHome, c.home), c.path)
            << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)") << ", " << (c.home ? c.home : "(unset)");
    }
}

}  // namespace
