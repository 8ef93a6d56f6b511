/*
 * Feeds a table of file loaders with paths that are not regular files and compares the message
 * shown to the user word for word. Each table row pairs a call that hands the path to the program
 * with a function that builds the text expected for that path. The single test crosses the rows
 * with three kinds of path, giving every combination a fresh path and a fresh headless computer,
 * so no message or attached medium carries over. After the call it checks that the object at the
 * path is still what was put there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "board/MemoryStorage.h"
#include "diagnostics/ScratchDir.h"
#include "iec/DiskFactory.h"
#include "program/Computer.h"
#include "tests/machine/StateTestSupport.h"
#include "tests/support/FifoGuard.h"

// Every file the program opens on a user's word, given a path that names a directory, a FIFO or a
// character device (through a link with the loader's extension): refused at once, with the one
// message that says what the path is, and a FIFO never opened (a regression fails here instead of
// hanging: see FifoGuard).

namespace {

namespace fs = std::filesystem;

// The values choose both what is created at the path and the ending that what() expects, so a new
// kind needs a branch in each place.
enum class Kind { Directory, Fifo, Device };

struct Loader {
    const char* name;
    // Appended to the generated name, and it also decides the device: a ".rom" row is linked to
    // /dev/zero, the others to /dev/null.
    const char* extension;
    // Tells the guard which way the loader would open the FIFO: Reads for rows that load, Writes
    // for rows that create or save.
    FifoGuard::Step step;
    // Hands the path to the loader; answers the message the user is given.
    std::function<std::string(Computer&, const std::string&)> run;
    // The message, `ending` being what the path is (" is a directory", ...).
    std::function<std::string(const std::string& path, const std::string& ending)> expected;
};

// Makes a real image of the wanted type, because the drive ROM rows must fail on the ROM and not
// on the disk. What the factory prints is captured and dropped.
std::string blankDisk(const ScratchDir& dir, const char* name, DiskImageType type) {
    const std::string path = dir.file(name);
    testing::internal::CaptureStdout();
    DiskFactory().createBlankImage(path, type, "REAL", "01");
    testing::internal::GetCapturedStdout();
    return path;
}

std::string what(Kind kind) {
    switch (kind) {
    case Kind::Directory: return " is a directory";
    case Kind::Fifo: return " is not a regular file (a FIFO)";
    case Kind::Device: return " is not a regular file (a character device)";
    }
    // Reached only by a value outside the enumeration, since the switch returns for all three
    // kinds.
    return "";
}

TEST(NonRegularPaths, EveryLoaderRefusesThemAtOnceInTheSameWords) {
    ScratchDir dir;
    const std::string d64 = blankDisk(dir, "real.d64", DiskImageType::D64);
    const std::string d71 = blankDisk(dir, "real.d71", DiskImageType::D71);
    const std::string d81 = blankDisk(dir, "real.d81", DiskImageType::D81);
    const auto media = [](Computer& c) -> MediaManager& { return *c.components.mediaManager; };
    const auto driveRom = [&](int model, const std::string& disk) {
        // Captures by copy: model and disk are parameters of the outer lambda and are gone by the
        // time the table calls this one.
        return [=](Computer& c, const std::string& path) {
            MediaManager& m = *c.components.mediaManager;
            (model == 1 ? m.drive1541LoRom : model == 2 ? m.drive1571Rom : m.drive1581Rom) = path;
            // The ROM path is set first because attaching the disk is what starts the drive and
            // needs its ROM; model 1, 2 or 3 selects the 1541, 1571 or 1581 field above.
            m.disks.attachDisk(8, model, disk);
            EXPECT_EQ(c.components.drives[8], nullptr);
            return m.lastMessage;
        };
    };
    const auto driveRomMessage = [](const char* model, const char* line) {
        // The path appears twice in the expected text, once in quotes after the ROM's name and
        // once at the start of the reason.
        return [=](const std::string& path, const std::string& ending) {
            return std::string("Error: Unable to start drive, ROM not loaded! Drive 8: model ") + model + ", " + line + " '" +
                   path + "': " + path + ending;
        };
    };
    // Rows that capture by reference rely on media, declared above in the same test, so the table
    // must not outlive this scope.
    const Loader loaders[] = {
        {"BASIC ROM", ".rom", FifoGuard::Step::Reads,
         [](Computer&, const std::string& path) {
             MemoryStorage roms;
             // All three ROM arguments name the same bad path, yet the expected text names BASIC,
             // so this row also fixes which ROM is reported.
             EXPECT_FALSE(roms.loadRoms(path, path, path));
             return roms.romProblem();
         },
         [](const std::string& path, const std::string& ending) { return "Error: BASIC ROM file " + path + ending; }},
        {"1541 ROM", ".rom", FifoGuard::Step::Reads, driveRom(1, d64), driveRomMessage("1541", "1541.ROM")},
        {"1571 ROM", ".rom", FifoGuard::Step::Reads, driveRom(2, d71), driveRomMessage("1571", "1571.ROM")},
        {"1581 ROM", ".rom", FifoGuard::Step::Reads, driveRom(3, d81), driveRomMessage("1581", "1581.ROM")},
        {"program", ".prg", FifoGuard::Step::Reads,
         [&](Computer& c, const std::string& path) {
             media(c).programPath = path;
             EXPECT_FALSE(media(c).loadProgram(false));
             EXPECT_FALSE(media(c).programPending);
             return media(c).lastMessage;
         },
         [](const std::string& path, const std::string& ending) { return "Error: Program file " + path + ending; }},
        {"TAP tape", ".tap", FifoGuard::Step::Reads,
         [&](Computer& c, const std::string& path) {
             media(c).tapePath = path;
             media(c).insertTape();
             EXPECT_FALSE(media(c).tapeAttached);
             return media(c).lastMessage;
         },
         [](const std::string& path, const std::string& ending) { return "Error: Tape file " + path + ending; }},
        {"T64 tape", ".t64", FifoGuard::Step::Reads,
         [&](Computer& c, const std::string& path) {
             media(c).tapePath = path;
             media(c).loadT64();
             EXPECT_FALSE(media(c).tapeAttached);
             return media(c).lastMessage;
         },
         [](const std::string& path, const std::string& ending) { return "Error: Tape file " + path + ending; }},
        {"cartridge", ".crt", FifoGuard::Step::Reads,
         [&](Computer& c, const std::string& path) {
             media(c).cartridgePath = path;
             media(c).attachCartridge();
             EXPECT_FALSE(media(c).cartridgeAttached);
             return media(c).lastMessage;
         },
         [](const std::string& path, const std::string& ending) {
             return "Error: Cartridge '" + path + "' refused: Cartridge file " + path + ending;
         }},
        {"disk in a 1541", ".d64", FifoGuard::Step::Reads,
         [&](Computer& c, const std::string& path) {
             media(c).disks.attachDisk(8, 1, path);
             EXPECT_FALSE(media(c).diskAttached);
             return media(c).lastMessage;
         },
         [](const std::string& path, const std::string& ending) { return "Error: Disk image " + path + ending; }},
        {"G64 disk", ".g64", FifoGuard::Step::Reads,
         [&](Computer& c, const std::string& path) {
             media(c).disks.attachDisk(8, 1, path);
             return media(c).lastMessage;
         },
         [](const std::string& path, const std::string& ending) { return "Error: Disk image " + path + ending; }},
        {"disk in a 1581", ".d81", FifoGuard::Step::Reads,
         [&](Computer& c, const std::string& path) {
             media(c).disks.attachDisk(9, 3, path);
             return media(c).lastMessage;
         },
         [](const std::string& path, const std::string& ending) { return "Error: Disk image " + path + ending; }},
        {"blank disk", ".d71", FifoGuard::Step::Writes,
         [&](Computer& c, const std::string& path) {
             media(c).disks.createBlankDisk(8, 2, path);
             return media(c).lastMessage;
         },
         [](const std::string& path, const std::string& ending) {
             return "Error: Drive 8: unable to create the blank disk: Disk image " + path + ending;
         }},
        {"state load", ".sav", FifoGuard::Step::Reads,
         [](Computer& c, const std::string& path) {
             EXPECT_FALSE(stateManagerOf(c).load(path));
             return stateManagerOf(c).lastError();
         },
         [](const std::string& path, const std::string& ending) {
             return "Unable to load state from '" + path + "': State file " + path + ending;
         }},
        {"state save", ".sav", FifoGuard::Step::Writes,
         [](Computer& c, const std::string& path) {
             EXPECT_FALSE(stateManagerOf(c).save(path));
             return stateManagerOf(c).lastError();
         },
         [](const std::string& path, const std::string& ending) { return "Unable to save state to '" + path + "': " + path + ending; }},
        {"IDE64 image", ".hdd", FifoGuard::Step::Reads,
         [&](Computer& c, const std::string& path) {
             EXPECT_FALSE(media(c).ide64.ide64LoadImage(1, path, false));
             return media(c).lastMessage;
         },
         [](const std::string& path, const std::string& ending) { return "Error: IDE64 unit 1: load failed: IDE64 image " + path + ending; }},
        {"new IDE64 image", ".hdd", FifoGuard::Step::Writes,
         [&](Computer& c, const std::string& path) {
             EXPECT_FALSE(media(c).ide64.ide64CreateImage(2, path, 1024));
             return media(c).lastMessage;
         },
         [](const std::string& path, const std::string& ending) { return "Error: IDE64 unit 2: create failed: IDE64 image " + path + ending; }},
    };
    // Counts paths, not loaders: the first loader uses row0.rom, row1.rom and row2.rom for its
    // three kinds, the second starts at row3.rom. No name is used twice in the scratch directory.
    int row = 0;
    for (const Loader& loader : loaders) {
        for (const Kind kind : {Kind::Directory, Kind::Fifo, Kind::Device}) {
            const std::string path = dir.file("row" + std::to_string(row++) + loader.extension);
            SCOPED_TRACE(std::string(loader.name) + ": " + path);
            Computer computer{Computer::Headless{}};
            std::string message;
            // Only the returned message is compared; what the loader writes to stderr is collected
            // and dropped.
            testing::internal::CaptureStderr();
            if (kind == Kind::Fifo) {
                FifoGuard fifo(path);
                // The loader runs inside the guard's call, which answers whether the FIFO was
                // opened; message is filled through the reference capture and checked below like
                // the others.
                EXPECT_FALSE(fifo.opened(loader.step, [&] { message = loader.run(computer, path); })) << "opened";
            } else {
                // The link carries the loader's extension, so choices made by file name still
                // reach the loader under test while the target is a character device.
                if (kind == Kind::Directory)
                    fs::create_directory(path);
                else
                    fs::create_symlink(std::string(loader.extension) == ".rom" ? "/dev/zero" : "/dev/null", path);
                message = loader.run(computer, path);
            }
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(message, loader.expected(path, what(kind)));
            // symlink_status does not follow the link, so the device case must still show a
            // symlink. The rows that write would fail here if they had replaced the path with a
            // new file.
            EXPECT_EQ(fs::symlink_status(path).type(), kind == Kind::Directory ? fs::file_type::directory
                                                       : kind == Kind::Fifo    ? fs::file_type::fifo
                                                                               : fs::file_type::symlink);
        }
    }
}

}  // namespace
