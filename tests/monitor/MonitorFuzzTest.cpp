#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "diagnostics/ScratchDir.h"
#include "tests/monitor/MonitorTestSupport.h"

namespace {

// Random lines of command words and argument-like tokens (numbers in every syntax the parsers know,
// ranges, sub-command words, junk) fed to a machine's monitor in a scratch directory. Every line must
// come back with an answer; a sanitizer build reports any memory fault.
TEST(MonitorFuzz, RandomLinesIntoEveryCommand) {
    ScratchDir scratch;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path());
    {
        MonitorMachine m;
        // The commands are under test, not the window: watch hits try to open it and are refused
        // (each refusal is one line on standard error, kept out of the test's output).
        m.debug().controller()->ensureConsole();
        m.debug().controller()->console()->refuseWindowForTesting = true;
        testing::internal::CaptureStderr();
        const std::vector<std::string> words = {
            "a", "bp", "d", "e", "ed", "exportdisasm", "g", "log", "m", "n", "reset", "t", "watch", "out",
            "help", "?", "capture", "zz", "q"};
        const std::vector<std::string> tokens = {
            "$", "$C000", "C000", "0x10", "0xFFFF", "1000", "-1", "+5", "65536", "65537", "4294967296",
            "99999999999999999999", "$FFFF", "0", "010", "FF", "set", "list", "clear", "all", "read", "w", "rw",
            "both", "on", "off", "status", "cold", "warm", "force", "!", "enable", "disable", "cpu", "vic", "joystick",
            "$C000-$C010", "5-", "-5", "$FFF0-$0010", "..", "LDA", "#$01", "($FB),Y", "($10)", "#", "A", "x", "$12,x",
            "BNE", "$C082", "out.txt", "dir/x.txt", "\x01\x7f", "help", "?", ".", "", "JMP", "($FFFF)", "NOP"};
        std::mt19937 random(27);
        const char* override = std::getenv("BRINVALE_MONITOR_FUZZ_LINES");
        const int lines = override ? std::max(1, std::atoi(override)) : 2000;
        for (int i = 0; i < lines; ++i) {
            std::string line = words[random() % words.size()];
            const int count = int(random() % 5);
            for (int k = 0; k < count; ++k) {
                std::string token = tokens[random() % tokens.size()];
                if (random() % 8 == 0) token += char(random() % 256);  // a stray byte
                line += " " + token;
            }
            if (random() % 16 == 0) line = tokens[random() % tokens.size()];  // a line for interactive mode
            // Only the processor runs in "n": keep the step-over limit from dominating the run.
            if (line.rfind("n", 0) == 0 && m.memory().read(m.cpu().pc) == 0x20) continue;
            m.monitor().active = true;
            (void)m.run(line);
            m.debug().pumpMonitor();
        }
        EXPECT_NO_THROW(m.run("help"));
        (void)testing::internal::GetCapturedStderr();
    }
    std::filesystem::current_path(previous);
}

}  // namespace
