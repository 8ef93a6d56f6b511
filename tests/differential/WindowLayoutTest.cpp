#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "differential/ProgramProcess.h"
#include "support/TestData.h"

namespace {

namespace fs = std::filesystem;

std::string freeRomsConfig() {
    const std::string roms = TestData::path("roms-free/");
    return "c64.Video.MODE=PAL\nc64.Kernal.ROM=" + roms + "kernal_generic.rom\nc64.BASIC.ROM=" + roms +
           "basic_generic.rom\nc64.CHAR.ROM=" + roms + "chargen_openroms.rom\n";
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names in a folder, for a message.
std::string listing(const fs::path& folder) {
    std::string names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        names += fs::relative(entry.path(), folder).string() + " ";
    return names;
}

// The program runs its window for a few seconds and is then asked to quit (SIGTERM, which SDL turns
// into a quit as the window's close button does), so the overlay's layout is written on the way out:
// into the user's settings folder, and nothing into the folder the program was started in (run.sh
// starts it in the checkout).
TEST(WindowLayout, KeptWithTheUserSettingsNeverInTheStartFolder) {
    struct Case {
        const char* label;
        std::string environment;  // added to the run's own (HOME = the scratch folder, no XDG_CONFIG_HOME)
        fs::path expected;        // below the scratch folder
    };
    const std::vector<Case> cases = {
        {"HOME alone", "", fs::path(".config") / "brinvale" / "imgui.ini"},
        {"XDG_CONFIG_HOME", "XDG_CONFIG_HOME=\"$PWD/settings\"", fs::path("settings") / "brinvale" / "imgui.ini"},
    };
    for (const Case& c : cases) {
        ProgramProcess process;
        ASSERT_FALSE(process.dir.empty());
        process.writeConfig(freeRomsConfig());
        const ProgramProcess::Result result = process.run("", 4, c.environment);
        const fs::path layout = process.dir / c.expected;
        ASSERT_TRUE(fs::exists(layout)) << c.label << ": no " << layout << "; the folder holds " << listing(process.dir)
                                        << "\n" << result.err;
        EXPECT_NE(slurp(layout).find("[Window]"), std::string::npos) << c.label << ": " << slurp(layout);
        EXPECT_FALSE(fs::exists(process.dir / "imgui.ini")) << c.label;
        EXPECT_EQ(result.err.find("window layout"), std::string::npos) << c.label << ": " << result.err;
    }
}

// Without a folder for the user's settings the layout is not kept, and the start says so; the start
// folder still gets nothing.
TEST(WindowLayout, NoSettingsFolderKeepsNoLayoutAndSaysSo) {
    ProgramProcess process;
    ASSERT_FALSE(process.dir.empty());
    process.writeConfig(freeRomsConfig());
    fs::create_directories(process.dir / "home");
    std::ofstream(process.dir / "home" / ".config") << "a file where the folder would go\n";
    const ProgramProcess::Result result = process.run("", 4, "HOME=\"$PWD/home\"");
    EXPECT_NE(result.err.find("Note: the window layout is not kept: cannot make the folder"), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(process.dir / "imgui.ini")) << listing(process.dir);
}

}  // namespace
