/*
 * Checks FileIdentity and SafeFileWrite against real files and links on disk. Each case works in a
 * ScratchDir, so the tests share no state. Path pairs go straight to sameFile, while change
 * detection takes one snapshot with FileIdentity::of, alters the file, then asks a second snapshot
 * whether it is unchanged since the first. The last test writes through links and reads the bytes
 * back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "diagnostics/FileIdentity.h"
#include "diagnostics/SafeFileWrite.h"

// One file by every spelling of its path, and a file written since it was looked at: what keeps a
// disk image in one drive at a time and keeps a drive from writing over someone else's writes.

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes free of newline translation. A file that can't be opened yields an
// empty string, so a missing file shows up as a failed comparison.
std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FileIdentity, EverySpellingOfAPathNamesOneFile) {
    ScratchDir dir;
    const std::string file = dir.file("disk.d64");
    std::ofstream(file) << "disk";
    // Same bytes as disk.d64, so the row expecting false shows that equal contents don't make two
    // paths one file.
    std::ofstream(dir.file("other.d64")) << "disk";
    fs::create_directory(dir.file("sub"));
    fs::create_symlink(file, dir.file("link.d64"));
    // A relative target resolves from the link's own directory, giving a two-step chain:
    // link-to-link.d64, link.d64, disk.d64.
    fs::create_symlink("link.d64", dir.file("link-to-link.d64"));
    // Points back at the directory that holds it, so folder-link/disk.d64 leads to disk.d64
    // itself.
    fs::create_directory_symlink(dir.path(), dir.file("folder-link"));
    fs::create_hard_link(file, dir.file("hard.d64"));
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {file, file, true},
        {file, fs::relative(file).string(), true},
        {file, dir.file("sub/../disk.d64"), true},
        {file, dir.file("./disk.d64"), true},
        {file, dir.file("link.d64"), true},
        {dir.file("link-to-link.d64"), file, true},
        {dir.file("folder-link/disk.d64"), file, true},
        {dir.file("hard.d64"), file, true},
        {file, dir.file("other.d64"), false},
        {file, dir.file("missing.d64"), false},
        // Where nothing is yet, the place the path names.
        {dir.file("missing.d64"), dir.file("sub/../missing.d64"), true},
        {dir.file("missing.d64"), dir.file("folder-link/missing.d64"), true},
        {dir.file("missing.d64"), dir.file("absent.d64"), false},
        {file, "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileIdentity::sameFile(c.a, c.b), c.same) << "'" << c.a << "' and '" << c.b << "'";
        // Asked again with the arguments swapped, because the answer must not depend on their
        // order.
        EXPECT_EQ(FileIdentity::sameFile(c.b, c.a), c.same) << "'" << c.b << "' and '" << c.a << "'";
    }
}

TEST(FileIdentity, AFileWrittenSinceItWasLookedAtIsNotUnchanged) {
    struct Row {
        const char* name;
        std::function<void(const std::string&)> change;
        bool unchanged;
    };
    const Row rows[] = {
        {"left alone", [](const std::string&) {}, true},
        {"read", [](const std::string& path) { (void)contentsOf(path); }, true},
        {"written in place, same size, a later time",
         [](const std::string& path) {
             // Opening with in and out together doesn't truncate, so "DISK" overwrites "disk" and
             // the size stays at 4 bytes.
             std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << "DISK";
             // Moves the time on explicitly; otherwise both writes could fall within one step of
             // the file system's clock and carry equal times.
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
         },
         false},
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more"; }, false},
        {"replaced by a rename",
         [](const std::string& path) {
             // The replacement has the same 4 bytes, so neither size nor contents can reveal the
             // change.
             std::ofstream(path + ".new") << "disk";
             fs::rename(path + ".new", path);
         },
         false},
        {"replaced by the safe write",
         [](const std::string& path) {
             const std::string bytes = "disk";
             SafeFileWrite::replace(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
         },
         false},
        {"removed", [](const std::string& path) { fs::remove(path); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh directory for each row keeps a removed or renamed file from affecting the next
        // one.
        ScratchDir dir;
        const std::string file = dir.file("disk.d64");
        std::ofstream(file) << "disk";
        const FileIdentity seen = FileIdentity::of(file);
        ASSERT_TRUE(seen.present());
        row.change(file);
        // The second snapshot must be taken after the change; in the "removed" row it describes a
        // path with no file.
        EXPECT_EQ(FileIdentity::of(file).unchangedSince(seen), row.unchanged);
    }
    EXPECT_FALSE(FileIdentity::of(ScratchDir().file("missing")).present());
}

// The safe write through a symbolic link replaces the file the link points to; the link stays.
TEST(FileIdentity, TheSafeWriteKeepsASymbolicLink) {
    ScratchDir dir;
    const std::string file = dir.file("disk.d64");
    std::ofstream(file) << "old";
    fs::create_symlink("disk.d64", dir.file("link.d64"));
    // The target is never created, so this link dangles when the write reaches it.
    fs::create_symlink(dir.file("nowhere.d64"), dir.file("dangling.d64"));
    const std::string bytes = "new";
    for (const char* name : {"link.d64", "dangling.d64"}) {
        ASSERT_EQ(SafeFileWrite::replace(dir.file(name), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                  SafeFileWrite::Outcome::Written);
    }
    EXPECT_TRUE(fs::is_symlink(dir.file("link.d64")));
    EXPECT_EQ(contentsOf(file), "new");
    EXPECT_EQ(contentsOf(dir.file("link.d64")), "new");
    EXPECT_FALSE(fs::exists(dir.file("disk.d64.tmp")));
    EXPECT_FALSE(fs::exists(dir.file("link.d64.tmp")));
    // A link that points nowhere is replaced as it is: a file of its own in its place.
    EXPECT_FALSE(fs::is_symlink(dir.file("dangling.d64")));
    EXPECT_EQ(contentsOf(dir.file("dangling.d64")), "new");
}

}  // namespace
