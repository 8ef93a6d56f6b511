/*
 * Boots the machine in-process to READY. in both video standards, then runs the built program as a
 * separate process to check what --version prints and how configuration errors end. The process
 * tests follow one order: ProgramProcess makes a scratch directory, the configuration goes into
 * it, and run() returns the exit status with both output streams. BRINVALE_EARLY picks the binary
 * and, with it, the title expected.
 */
#include <gtest/gtest.h>

#include <string>

#include "differential/ProgramProcess.h"
#include "machine/MachineTestSupport.h"

namespace {

TEST(ProgramStart, FreeRomsReachReadyHeadless) {
    for (const char* mode : {"PAL", "NTSC"}) {
        BootedMachine machine(mode);
        const int frames = machine.bootToReady(300);
        EXPECT_GT(frames, 0) << mode;
    }
}

TEST(ProgramStart, VersionNamesTheProgram) {
    ProgramProcess process;
    ASSERT_TRUE(std::filesystem::exists(ProgramProcess::binary())) << ProgramProcess::binary();
    process.writeConfig(ProgramProcess::validConfig());
    const ProgramProcess::Result result = process.run("--version");
    EXPECT_EQ(result.status, 0) << result.err;
#ifdef BRINVALE_EARLY
    const std::string title = "Brinvale early v0.8.1-alpha built ";
#else
    const std::string title = "Brinvale v0.8.2.3-alpha built ";
#endif
    // rfind with position 0 matches at the very start or not at all, so nothing may be printed
    // before the title.
    EXPECT_EQ(result.out.rfind(title, 0), 0u) << result.out;
    EXPECT_NE(result.out.find("\nSDL "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nBoost "), std::string::npos) << result.out;
}

// Both programs read the same configuration file and refuse it the same way.
TEST(ProgramStart, ConfigurationErrorsGiveTheSameStatusAndMessage) {
    struct Case {
        const char* label;
        std::string config;  // empty: no file at all
        const char* mustContain;
    };
    const Case cases[] = {
        {"no file", "", "commodore.cfg"},
        {"unknown key", ProgramProcess::validConfig("c64.Bogus=1\n"), "c64.Bogus"},
        {"missing kernal", "c64.Video.MODE=PAL\nc64.BASIC.ROM=a\nc64.CHAR.ROM=b\n", "c64.Kernal.ROM"},
        {"bad joystick key", ProgramProcess::validConfig("c64.Joy2=W,S,A,D,Nonsense\n"), "Invalid key name"},
    };
    for (const Case& c : cases) {
        ProgramProcess process;
        // The process has a fresh scratch directory for each case, so skipping the write leaves it
        // with no commodore.cfg.
        if (!c.config.empty()) process.writeConfig(c.config);
        const ProgramProcess::Result result = process.run("--version");
        EXPECT_EQ(result.status, 1) << c.label;
        EXPECT_NE(result.err.find(c.mustContain), std::string::npos) << c.label << ": " << result.err;
        EXPECT_EQ(result.out, "") << c.label;
    }
}

}  // namespace
