#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "diagnostics/ScratchDir.h"
#include "tests/monitor/MonitorTestSupport.h"
#include "tests/support/FifoGuard.h"

// The monitor's file outputs (the output capture, the trace file, an exported listing) refuse a
// directory or a FIFO before opening it, saying what the path is; a character device such as
// /dev/null takes them as a file would.

namespace {

struct Output {
    const char* command;   // the path follows
    const char* refused;   // the answer's start, before the helper's words
    const char* accepted;  // the answer's start for /dev/null, before the path
};

const Output kOutputs[] = {
    {"out on ", "Unable to open output file: Output file ", "Monitor output file enabled: "},
    {"trace file ", "Unable to open trace file: Trace file ", "Trace file set to "},
    {"exportdisasm $C000 4 ", "Error: Disassembly file ", "Disassembly exported to "},
};

TEST(MonitorFilePaths, OutputsRefuseDirectoriesAndFifosAndTakeDevices) {
    MonitorMachine m;
    ScratchDir dir;
    const std::string folder = dir.file("folder");
    std::filesystem::create_directory(folder);
    FifoGuard fifo(dir.file("fifo"));
    for (const Output& output : kOutputs) {
        SCOPED_TRACE(output.command);
        EXPECT_EQ(m.run(output.command + folder), output.refused + folder + " is a directory\n");
        EXPECT_FALSE(fifo.opened(FifoGuard::Step::Writes, [&] {
            EXPECT_EQ(m.run(output.command + fifo.path()),
                      output.refused + fifo.path() + " is not a regular file (a FIFO)\n");
        }));
        EXPECT_EQ(m.run(output.command + std::string("/dev/null")), output.accepted + std::string("/dev/null\n"));
    }
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    m.run("out off");
}

}  // namespace
