/*
 * Sets up directories, FIFOs, symlinks and devices and hands them to RegularFile, SafeFileWrite,
 * StateReader, Logger and TraceLog. The first test fixes the exact refusal texts; the others check
 * that each caller fails, and where a text is reported, that it carries the same words. Calls that
 * could touch a FIFO run as a lambda inside FifoGuard::opened(), which is expected to return
 * false. This matters because a plain open of a FIFO blocks until the other end is opened.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "diagnostics/Logger.h"
#include "diagnostics/RegularFile.h"
#include "diagnostics/SafeFileWrite.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/TraceLog.h"
#include "tests/support/FifoGuard.h"

// Paths that name no regular file, for the files the program reads and writes on a user's word: the
// one helper's words, and the lowest floor's readers and writers refusing them without opening.

namespace {

namespace fs = std::filesystem;

// Uses lstat, so a symlink to a FIFO does not count: the FIFO itself must still be in place. A
// missing path gives false.
bool isFifo(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

TEST(RegularFile, SaysWhatThePathIs) {
    ScratchDir dir;
    std::ofstream(dir.file("file")) << "bytes";
    fs::create_directory(dir.file("folder"));
    FifoGuard fifo(dir.file("fifo"));
    fs::create_symlink(dir.file("folder"), dir.file("to-folder"));
    fs::create_symlink("/dev/null", dir.file("to-null"));
    fs::create_symlink(dir.file("fifo"), dir.file("to-fifo"));
    // Creating a symlink does not check its target, so this link leads nowhere and is expected to
    // be treated like a missing file.
    fs::create_symlink(dir.file("nowhere"), dir.file("dangling"));
    // An empty string means the path is accepted. The two expectations differ just for character
    // devices, which are refused for reading but accepted as a text output.
    struct Case {
        std::string path;
        std::string refusal;        // for a file to read
        std::string outputRefusal;  // for a text output
    };
    const std::string folder = "Tape file " + dir.file("folder") + " is a directory";
    // Paths where nothing exists yet, the empty path included, are not refused here; failing to
    // open them is left to the caller. For a symlink the text names the link as given but
    // describes what it points to.
    const Case cases[] = {
        {dir.file("file"), "", ""},
        {dir.file("missing"), "", ""},
        {dir.file("dangling"), "", ""},
        {"", "", ""},
        {dir.file("folder"), folder, folder},
        {dir.file("to-folder"), "Tape file " + dir.file("to-folder") + " is a directory",
         "Tape file " + dir.file("to-folder") + " is a directory"},
        {dir.file("fifo"), "Tape file " + dir.file("fifo") + " is not a regular file (a FIFO)",
         "Tape file " + dir.file("fifo") + " is not a regular file (a FIFO)"},
        {dir.file("to-fifo"), "Tape file " + dir.file("to-fifo") + " is not a regular file (a FIFO)",
         "Tape file " + dir.file("to-fifo") + " is not a regular file (a FIFO)"},
        {"/dev/null", "Tape file /dev/null is not a regular file (a character device)", ""},
        {dir.file("to-null"), "Tape file " + dir.file("to-null") + " is not a regular file (a character device)", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RegularFile::refusal("Tape file", c.path), c.refusal) << c.path;
        EXPECT_EQ(RegularFile::outputRefusal("Tape file", c.path), c.outputRefusal) << c.path;
    }
    // An empty description must leave no leading space before the path.
    EXPECT_EQ(RegularFile::refusal("", dir.file("folder")), dir.file("folder") + " is a directory");
}

// A save replaces its target through a temporary file: a directory or FIFO in the target's place,
// or in the temporary file's, is refused before a byte is written, and stays what it was.
TEST(RegularFile, SafeFileWriteRefusesWhatIsNoFile) {
    ScratchDir dir;
    const std::vector<uint8_t> bytes(100000, 0x5A);
    // Shared by the four cases below. Each expects a different text, so a message left over from
    // the case before would fail the comparison.
    std::string why;

    fs::create_directory(dir.file("folder.sav"));
    EXPECT_EQ(SafeFileWrite::replace(dir.file("folder.sav"), bytes.data(), bytes.size(), why),
              SafeFileWrite::Outcome::OpenFailed);
    EXPECT_EQ(why, dir.file("folder.sav") + " is a directory");
    EXPECT_TRUE(fs::is_directory(dir.file("folder.sav")));
    // No temporary file is left beside the directory.
    EXPECT_FALSE(fs::exists(dir.file("folder.sav.tmp")));

    FifoGuard target(dir.file("fifo.sav"));
    EXPECT_FALSE(target.opened(FifoGuard::Step::Writes, [&] {
        EXPECT_EQ(SafeFileWrite::replace(target.path(), bytes.data(), bytes.size(), why),
                  SafeFileWrite::Outcome::OpenFailed);
    }));
    EXPECT_EQ(why, target.path() + " is not a regular file (a FIFO)");
    EXPECT_TRUE(isFifo(target.path()));

    // Here the target is an ordinary file and the obstacle sits at the temporary name, the
    // target's path plus ".tmp". The message must name the temporary file, and the old content
    // must survive.
    std::ofstream(dir.file("kept.sav")) << "old";
    FifoGuard temporary(dir.file("kept.sav.tmp"));
    EXPECT_FALSE(temporary.opened(FifoGuard::Step::Writes, [&] {
        EXPECT_EQ(SafeFileWrite::replace(dir.file("kept.sav"), bytes.data(), bytes.size(), why),
                  SafeFileWrite::Outcome::OpenFailed);
    }));
    EXPECT_EQ(why, "the temporary file " + temporary.path() + " is not a regular file (a FIFO)");
    EXPECT_TRUE(isFifo(temporary.path()));
    EXPECT_EQ(readWholeFile(dir.file("kept.sav")), "old");

    // The same obstacle with no target yet: the failed save must not create one.
    fs::create_directory(dir.file("other.sav.tmp"));
    EXPECT_EQ(SafeFileWrite::replace(dir.file("other.sav"), bytes.data(), bytes.size(), why),
              SafeFileWrite::Outcome::OpenFailed);
    EXPECT_EQ(why, "the temporary file " + dir.file("other.sav.tmp") + " is a directory");
    EXPECT_FALSE(fs::exists(dir.file("other.sav")));
}

// A state file, the debug log and the trace file: a path that is no file is refused without
// opening it; the text outputs take a character device.
TEST(RegularFile, ReadersAndTextOutputsRefuseWhatIsNoFile) {
    ScratchDir dir;
    fs::create_directory(dir.file("folder"));
    FifoGuard fifo(dir.file("fifo"));

    StateReader reader;
    EXPECT_FALSE(reader.loadFile(dir.file("folder")));
    // /dev/zero never reaches an end of file, so a reader that tried to load all of it would not
    // finish.
    EXPECT_FALSE(reader.loadFile("/dev/zero"));
    EXPECT_FALSE(fifo.opened(FifoGuard::Step::Reads, [&] { EXPECT_FALSE(reader.loadFile(fifo.path())); }));

    // The guard watches the FIFO in both rounds, though it can only matter in the second.
    for (const std::string& path : {dir.file("folder"), fifo.path()}) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(fifo.opened(FifoGuard::Step::Writes, [&] {
            // The logger is created, used and destroyed inside the lambda, so writing at
            // destruction is watched as well.
            Logger log(path);
            log.log(LogLevel::ERROR, "nowhere");
        }));
        // The whole capture must equal one message, so opening and then logging may report the
        // refusal once only.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Unable to open log file! " + RegularFile::refusal("Debug log", path) + "\n");
        TraceLog trace;
        EXPECT_FALSE(fifo.opened(FifoGuard::Step::Writes, [&] { EXPECT_FALSE(trace.openFile(path)); }));
    }
    testing::internal::CaptureStderr();
    {
        Logger log("/dev/null");
        log.log(LogLevel::ERROR, "into nothing");
    }
    // A character device is accepted, so nothing is reported.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    TraceLog trace;
    EXPECT_TRUE(trace.openFile("/dev/null"));
}

}  // namespace
