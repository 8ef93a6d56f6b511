// Every refused file says why, once: one line on the terminal and one message in the window, in both
// programs, whichever part of the machine refused it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "differential/ProgramProcess.h"
#include "iec/Drive.h"
#include "frontend/EmulatorUI.h"
#include "frontend/UIBridge.h"
#include "machine/MachineTestSupport.h"
#include "machine/MediaManager.h"
#include "machine/MenuViews.h"
#include "machine/StateTestSupport.h"
#include "support/TestData.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/iec/DriveRomSupport.h"

namespace {

// Splits at each newline and leaves the newline out. Empty lines inside the text are kept, so
// "a\n\nb" gives three lines, and empty text gives none; a stray blank line on the terminal
// therefore counts against the one line a refusal may print.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Keeps a last line that has no newline. Text that ends in a newline has start equal to its
    // size here, so no empty line is added.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Builds a raw tape file: the 12-byte signature, version 1, three zero bytes, the data length in
// four bytes, then the data. Empty data gives a complete 20-byte header with nothing after it.
std::vector<uint8_t> tapOf(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes{'C', '6', '4', '-', 'T', 'A', 'P', 'E', '-', 'R', 'A', 'W', 1, 0, 0, 0};
    // The length goes low byte first: 12 bytes of data are written as 0C 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(data.size() >> shift));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// A T64 whose 65,535 directory entries all point past the end of the file.
std::vector<uint8_t> t64OfUnusableEntries() {
    constexpr size_t kSlots = 65535;
    // The 64-byte header and 65535 slots of 32 bytes put the data at 2097184, so the directory
    // itself is complete and the entries' own offsets are what is wrong.
    const size_t dataStart = 64 + 32 * kSlots;
    std::vector<uint8_t> bytes(dataStart, 0);
    const std::string signature = "C64S tape image file";
    std::copy(signature.begin(), signature.end(), bytes.begin());
    bytes[33] = 1;
    // Both 16-bit entry counts, the slots available and the slots used, become 65535, the highest
    // they can hold.
    bytes[34] = bytes[35] = bytes[36] = bytes[37] = 0xFF;
    for (size_t slot = 0; slot < kSlots; ++slot) {
        uint8_t* entry = bytes.data() + 64 + 32 * slot;
        // Apart from its offset each entry is plausible: a normal file of PRG type, from $0800 to
        // $0900.
        entry[0] = 1, entry[1] = 0x82, entry[3] = 0x08, entry[5] = 0x09;
        // The offset is 2098184, stored low byte first as 08 04 20 00. The file ends at 2097185
        // once its single data byte is added, so each entry points 999 bytes past the end.
        const uint32_t offset = uint32_t(dataStart + 1000);
        for (int b = 0; b < 4; ++b) entry[8 + b] = uint8_t(offset >> (8 * b));
    }
    bytes.push_back(0xEA);
    return bytes;
}

// Posts one bad file of each kind to the same machine and checks both places a refusal appears.
// The cases share the user interface's list of failures, so each one has to take its own message
// off before the next begins.
TEST(RefusalMessages, EachRefusalFromTheMenuIsPrintedOnceAndShownOnce) {
    ScratchDir dir;
    BootedMachine machine("PAL");
    const std::string roms = BRINVALE_TEST_ROM_DIR;
    // With the 1541 ROMs present, the disk case is refused for its empty image and not for a drive
    // that cannot start.
    machine.computer->set1541LoRom(roms + "/1541-test-lo.bin");
    machine.computer->set1541HiRom(roms + "/1541-test-hi.bin");
    // The machine's own state is the source of the damaged one: the first half of a valid file, so
    // it begins correctly and breaks off.
    const std::vector<uint8_t> state = stateManagerOf(*machine.computer).saveToBuffer();
    // In a version 1 tape a zero byte is followed by three bytes of length, so the 12 zero bytes
    // of zero.tap make 3 values, each of length zero. That is where the 3 in its message comes
    // from.
    const struct {
        UiActionKind kind;
        const char* name;
        std::vector<uint8_t> bytes;
        std::string printed;  // the start of the one line, which ends with the file's name
    } cases[] = {
        {UiActionKind::LoadState, "cut.sav", std::vector<uint8_t>(state.begin(), state.begin() + long(state.size() / 2)),
         "Error: Unable to load state from '"},
        {UiActionKind::InsertDisk, "empty.d64", {}, "Error: The disk image is empty"},
        {UiActionKind::LoadProgram, "empty.prg", {}, "Error: PRG/P00 image is too small."},
        {UiActionKind::InsertTap, "empty.tap", {}, "Error: The tape image is empty."},
        {UiActionKind::InsertTap, "header.tap", tapOf({}), "Error: The tape holds no pulses: no data follows its header!"},
        {UiActionKind::InsertTap, "zero.tap", tapOf(std::vector<uint8_t>(12, 0)),
         "Error: The tape holds no pulses, only 3 zero-length values!"},
        {UiActionKind::LoadT64, "entries.t64", t64OfUnusableEntries(),
         "Error: No valid file entry in T64! 65535 T64 entries are unusable; the first, entry 0, has its data "
         "outside the file"},
    };
    EmulatorUI& ui = *machine.parts().emulatorUI;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        writeWholeFile(path, std::string(c.bytes.begin(), c.bytes.end()));
        UiAction action = UiAction::of(c.kind);
        action.path = path;
        action.drive = 8;
        action.driveModel = 1;
        ui.postAction(action);
        // The posted action is carried out in the pass, so the capture surrounds just that and
        // holds nothing from writing the file or from earlier cases.
        testing::internal::CaptureStderr();
        machine.pass();
        const std::vector<std::string> printed = linesOf(testing::internal::GetCapturedStderr());
        // Stops the test here on any other count, since the checks below read printed[0], which
        // does not exist when nothing was printed.
        ASSERT_EQ(printed.size(), 1u) << (printed.empty() ? "" : printed[0] + " / " + printed.back());
        EXPECT_EQ(printed[0].rfind(c.printed, 0), 0u) << printed[0];
        // The messages name the file in three ways: quoted at the end of the line, in brackets at
        // the end, or quoted in the middle with the reason after it, as a refused state does.
        EXPECT_TRUE(printed[0].ends_with(path + "'") || printed[0].ends_with("(" + path + ")") ||
                    printed[0].find("'" + path + "': ") != std::string::npos)
            << printed[0];
        const std::vector<std::string> shown = ui.pendingFailures();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(path), std::string::npos) << shown[0];
        // Without this the failure would still be pending in the next case, which would then find
        // two messages instead of one.
        ui.status.acknowledgeOldestFailure();
    }
}

// A G64 of `slots` half-track slots whose slot 0 points at `offset`, `bytes` long in all; version 0
// unless told.
std::vector<uint8_t> g64Of(uint8_t slots, uint32_t offset, size_t bytes, uint8_t version = 0) {
    std::vector<uint8_t> file{'G', 'C', 'R', '-', '1', '5', '4', '1', version, slots, 0x10, 0};
    // Never shorter than the 12-byte header, even when fewer bytes are asked for; the bytes added
    // are zero, which leaves the other slots' offsets at 0.
    file.resize(std::max<size_t>(bytes, file.size()), 0);
    // Slot 0's offset is the first table entry, at byte 12, low byte first: 5000 is written as 88
    // 13 00 00. The second condition keeps the write inside a file too short for the whole entry.
    for (int b = 0; b < 4 && 12 + b < int(file.size()); ++b) file[size_t(12 + b)] = uint8_t(offset >> (8 * b));
    return file;
}

// Every reason a drive refuses a disk image, each through the menu's Insert Disk: one line on the
// terminal, and the same line in the window, naming what is wrong and the file.
TEST(RefusalMessages, EachRefusedDiskImageIsPrintedOnceAndShownOnceSayingWhy) {
    ScratchDir dir;
    const std::string rom = testDriveRom(dir, "sectors1581");
    // All three drive models get a ROM, so what is refused below is the image and not the drive.
    // The 1571 and the 1581 are given the same test ROM.
    BootedMachine machine("PAL", [&rom](Computer& computer) {
        computer.set1541LoRom(std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-lo.bin");
        computer.set1541HiRom(std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-hi.bin");
        computer.set1571Rom(rom);
        computer.set1581Rom(rom);
    });
    const std::string d64Sizes = "174848, 175531, 196608, 197376, 205312 or 206114 bytes";
    // How the path is prepared: Bytes writes the file, even when it is empty; Missing leaves
    // nothing there; Folder makes a directory of that name.
    enum class File { Bytes, Missing, Folder };
    // Each image has one thing wrong. The G64 tables need 12 + 84 * 8 = 684 bytes for 84 slots, so
    // 700 bytes hold them and 300 cut them short; 90 slots need 732, so the 800-byte file fails on
    // its slot count. The last three rows have the right size or tables for their own type and are
    // refused for the drive model they are put into.
    const struct {
        int model;  // 1 1541 (drive 8), 2 1571 (drive 9), 3 1581 (drive 10)
        const char* name;
        std::vector<uint8_t> bytes;
        std::string said;  // the line, up to " (path)" when it ends so
        File file = File::Bytes;
    } cases[] = {
        {1, "short.d64", std::vector<uint8_t>(1000), "Error: Wrong size for a D64 image: 1000 bytes, where a D64 image has " + d64Sizes},
        {2, "short.d71", std::vector<uint8_t>(174848),
         "Error: Wrong size for a D71 image: 174848 bytes, where a D71 image has 349696, 351062, 393216 or 394752 bytes"},
        {3, "cut.d81", std::vector<uint8_t>(819199), "Error: Wrong size for a D81 image: 819199 bytes, where a D81 image has 819200 bytes"},
        {3, "long.d81", std::vector<uint8_t>(819201), "Error: Wrong size for a D81 image: 819201 bytes, where a D81 image has 819200 bytes"},
        {1, "empty.d64", {}, "Error: The disk image is empty"},
        {2, "empty.d71", {}, "Error: The disk image is empty"},
        {3, "empty.d81", {}, "Error: The disk image is empty"},
        {1, "empty.g64", {}, "Error: The disk image is empty"},
        {1, "unsigned.g64", std::vector<uint8_t>(700, 0x47), "Error: Not a usable G64 image: no GCR-1541 signature"},
        {1, "version.g64", g64Of(84, 0, 700, 1), "Error: Not a usable G64 image: unknown G64 version 1"},
        {1, "slots.g64", g64Of(90, 0, 800), "Error: Not a usable G64 image: a 1541 has no 90 half-track slots"},
        {1, "tables.g64", g64Of(84, 0, 300), "Error: Not a usable G64 image: the track tables are cut short"},
        {1, "track.g64", g64Of(2, 5000, 100), "Error: Not a usable G64 image: half-track 0 lies past the end"},
        {1, "huge.g64", g64Of(84, 0, 1 << 20), "Error: Too large for a G64 image: 1048576 bytes, where a G64 image has at most 906388"},
        {1, "missing.d64", {}, "Error: Cannot open the disk image: No such file or directory", File::Missing},
        {3, "folder.d81", {}, "Error: Disk image ", File::Folder},
        {1, "disk.d81", std::vector<uint8_t>(819200), "Error: A 1541 takes only D64 and G64 images"},
        {2, "disk.g64", g64Of(84, 0, 700), "Error: A 1571 takes only D64 and D71 images"},
        {3, "disk.d64", std::vector<uint8_t>(174848), "Error: A 1581 takes only D81 images"},
    };
    EmulatorUI& ui = *machine.parts().emulatorUI;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        if (c.file == File::Bytes) writeWholeFile(path, std::string(c.bytes.begin(), c.bytes.end()));
        if (c.file == File::Folder) std::filesystem::create_directory(path);
        UiAction action = UiAction::of(UiActionKind::InsertDisk);
        action.path = path;
        action.drive = 7 + c.model;
        action.driveModel = c.model;
        ui.postAction(action);
        testing::internal::CaptureStderr();
        machine.pass();
        const std::vector<std::string> printed = linesOf(testing::internal::GetCapturedStderr());
        ASSERT_EQ(printed.size(), 1u) << (printed.empty() ? "" : printed[0] + " / " + printed.back());
        // The folder's message carries the path inside its sentence, so no bracketed path follows;
        // the other lines end with " (path)".
        const std::string expected = c.file == File::Folder ? c.said + path + " is a directory" : c.said + " (" + path + ")";
        EXPECT_EQ(printed[0], expected);
        const std::vector<std::string> shown = ui.pendingFailures();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], printed[0]);
        ui.status.acknowledgeOldestFailure();
        // A refused insert leaves the bay as it was: no drive started for the disk stays behind.
        EXPECT_EQ(machine.parts().drives[size_t(7 + c.model)], nullptr) << "a refused image left a drive";
        // The drive table above is one view of the bay; the snapshots are the other, and must not
        // show a drive in any bay either.
        std::vector<DriveSnapshot> shownDrives;
        machine.parts().mediaManager->disks.driveSnapshots(shownDrives);
        for (const DriveSnapshot& drive : shownDrives) EXPECT_FALSE(drive.present) << "drive " << drive.driveNumber;
    }
}

// What the bay shows of its drives, to compare before and after a request.
std::vector<std::string> bayOf(BootedMachine& machine) {
    std::vector<DriveSnapshot> drives;
    machine.parts().mediaManager->disks.driveSnapshots(drives);
    std::vector<std::string> shown;
    // An empty bay gives "none" instead of being left out, so positions stay the same and two
    // results compare bay by bay. A drive that appears, goes, or changes its model or image path
    // makes them differ.
    for (const DriveSnapshot& drive : drives)
        shown.push_back(drive.present ? drive.modelName + " " + drive.imagePath : std::string("none"));
    return shown;
}

// Every request the drive bay refuses, through the menu: one line on the terminal that begins
// "Error:" and says why (for a file that cannot be made, the system's answer), the same line in
// the window once, and the bay as it was.
TEST(RefusalMessages, EachRefusalOfTheDriveBayBeginsWithErrorAndSaysWhy) {
    ScratchDir dir;
    // This path is named but never created, so the 1581 has a ROM setting whose file cannot be
    // opened, while the 1541 can start.
    const std::string missingRom = dir.file("absent.rom");
    BootedMachine machine("PAL", [&missingRom](Computer& computer) {
        computer.set1541LoRom(std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-lo.bin");
        computer.set1541HiRom(std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-hi.bin");
        computer.set1581Rom(missingRom);
    });
    // Both images have a valid size for their type, so the rows that use them are refused for the
    // state of the bay or the missing ROM, not for the image.
    const std::string held = dir.file("held.d64");
    writeWholeFile(held, std::string(174848, '\0'));
    writeWholeFile(dir.file("disk.d81"), std::string(819200, '\0'));
    // A plain file stands where the path "file/blank.d64" needs a folder, which makes the system
    // answer "Not a directory" instead of "No such file or directory".
    writeWholeFile(dir.file("file"), "x");
    std::filesystem::create_directory(dir.file("folder.d64"));
    MediaManager& media = *machine.parts().mediaManager;
    // Drive 8 is filled directly, not through the menu, and keeps this disk through all the rows.
    // The first two rows need it as the disk already in use, the last as a 1541 that a 1581 image
    // cannot replace.
    media.disks.attachDisk(8, 1, held);
    // An empty message shows that the disk went in; otherwise those rows would fail for a reason
    // of their own.
    ASSERT_EQ(media.lastMessage, "");
    const std::string noFolder = dir.file("missing/blank.d64"), underFile = dir.file("file/blank.d64");
    const struct {
        const char* name;
        UiActionKind kind;
        int drive, model;
        std::string path, said;
    } cases[] = {
        {"a file another drive holds", UiActionKind::InsertDisk, 9, 1, held, "Error: Drive 9: '" + held + "' is already in drive 8"},
        {"a blank over it", UiActionKind::CreateDisk, 9, 1, held, "Error: Drive 9: '" + held + "' is already in drive 8"},
        {"a drive without its ROM", UiActionKind::InsertDisk, 10, 3, dir.file("disk.d81"),
         "Error: Unable to start drive, ROM not loaded! Drive 10: model 1581, 1581.ROM '" + missingRom + "': " + missingRom +
             " cannot be opened: No such file or directory"},
        {"a blank in a missing folder", UiActionKind::CreateDisk, 9, 1, noFolder,
         "Error: Drive 9: unable to create the blank disk '" + noFolder + "': the temporary file '" + noFolder +
             ".tmp' could not be created: No such file or directory"},
        {"a blank under a file", UiActionKind::CreateDisk, 9, 1, underFile,
         "Error: Drive 9: unable to create the blank disk '" + underFile + "': the temporary file '" + underFile +
             ".tmp' could not be created: Not a directory"},
        {"a blank over a folder", UiActionKind::CreateDisk, 9, 1, dir.file("folder.d64"),
         "Error: Drive 9: unable to create the blank disk: Disk image " + dir.file("folder.d64") + " is a directory"},
        {"a blank G64", UiActionKind::CreateDisk, 9, 1, dir.file("blank.g64"),
         "Error: Drive 9: a blank disk is made as a D64, not as '" + dir.file("blank.g64") + "'"},
        {"a drive of another model", UiActionKind::InsertDisk, 8, 3, dir.file("disk.d81"),
         "Error: Drive 8: holds another drive model; eject it first"},
    };
    EmulatorUI& ui = *machine.parts().emulatorUI;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken again before each request, so a row is compared with the bay just before it.
        const std::vector<std::string> bay = bayOf(machine);
        UiAction action = UiAction::of(c.kind);
        action.path = c.path;
        action.drive = c.drive;
        action.driveModel = c.model;
        ui.postAction(action);
        testing::internal::CaptureStderr();
        machine.pass();
        // Comparing whole lists checks the count and the exact words at once: an extra line, or
        // none, fails like a wrong one.
        EXPECT_EQ(linesOf(testing::internal::GetCapturedStderr()), std::vector<std::string>{c.said});
        EXPECT_EQ(ui.pendingFailures(), std::vector<std::string>{c.said});
        ui.status.acknowledgeOldestFailure();
        EXPECT_EQ(bayOf(machine), bay);
    }
    // The refusal has to come before the file is made, so not even an empty image may remain.
    EXPECT_FALSE(std::filesystem::exists(dir.file("blank.g64")));
}

// A state whose drives do not all come says so once, on the terminal and in the window alike: a
// refused one in its own line, with the reason of the drive whose chunk it could not give (the other
// drives say nothing of their own); one taken without its drives (a file without their chunks) in one
// line naming them and why. The state has a 1541, a 1571 and a 1581 on 8-10, each with its disk.
TEST(RefusalMessages, AStateWhoseDrivesDoNotComeSaysSoOnce) {
    ScratchDir dir;
    const std::string rom = testDriveRom(dir, "sectors1581");
    // Shared by the source machine and by the rows that have drive ROMs. It holds a reference to
    // rom, which lives until the end of the test.
    const auto driveRoms = [&rom](Computer& computer) {
        computer.set1541LoRom(std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-lo.bin");
        computer.set1541HiRom(std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-hi.bin");
        computer.set1571Rom(rom);
        computer.set1581Rom(rom);
    };
    BootedMachine source("PAL", driveRoms);
    MediaManager& media = *source.parts().mediaManager;
    const std::string d64 = dir.file("disk.d64");
    // The drive gets a copy in the scratch directory, so the shared test disk stays out of its
    // reach.
    std::filesystem::copy_file(TestData::path("media/testdisk.d64"), d64);
    media.disks.attachDisk(8, 1, d64);
    media.disks.createBlankDisk(9, 2, dir.file("disk.d71"));
    media.disks.attachDisk(10, 3, patternedD81(dir));
    // The rows expect chunks for all three drives, so a drive that did not start ends the test
    // before a state is saved without it.
    for (int device = 8; device <= 10; ++device) ASSERT_NE(source.parts().drives[size_t(device)], nullptr) << device;
    // Saved and parsed once; every row edits its own copy of the chunks and builds a file from
    // that.
    const StateFile saved = StateFile::parse(stateManagerOf(*source.computer).saveToBuffer());
    const std::string folder = dir.file("folder.d64");
    std::filesystem::create_directory(folder);
    const std::string noRom = "Unable to start drive, ROM not loaded! Drive ";

    const struct {
        const char* name;
        bool driveRoms;
        std::function<void(StateFile&)> edit;
        // Pieces and not a whole line, because chunk offsets and the details of the ROM failure
        // stand between them and are not compared.
        std::vector<std::string> said;  // the one line's pieces, in their order
    } rows[] = {
        {"no drive ROM", false, {},
         {"Error: Unable to load state from '", "': the D541 chunk at offset ",
          " is for a drive the state does not put on the bus (" + noRom + "8: model 1541, ",
          "); the machine was left as it was"}},
        {"a folder as drive 8's disk", true, [&](StateFile& f) { nameDiskOfDrive8(f, folder); },
         {"Error: Unable to load state from '", "': the D541 chunk at offset ",
          " could not be read: ", "disk-present flag names a disk the drive does not hold (Disk image " + folder +
              " is a directory); the machine was left as it was"}},
        {"no drive ROM, a file without the drives' chunks", false,
         [](StateFile& f) {
             // Takes out the chunks of all three drives. The first row lacks the ROMs too but
             // keeps the chunks, and its state is refused because the D541 chunk has no drive to
             // go to; with none left the state is taken, and the message lists the drives instead.
             std::erase_if(f.chunks, [](const StateFile::Chunk& c) { return c.tag == "D541" || c.tag == "D157" || c.tag == "D158"; });
         },
         {"Error: Loaded the state from '", "', but drives 8, 9 and 10 are not as they were saved: " + noRom + "8: model 1541",
          "; " + noRom + "9: model 1571", "; " + noRom + "10: model 1581"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has a new machine, so no drive or message is carried over. The lambda is
        // wrapped in std::function because a conditional expression cannot join a lambda and
        // nullptr.
        BootedMachine machine("PAL", row.driveRoms ? std::function<void(Computer&)>(driveRoms) : nullptr);
        StateFile file = saved;
        // The first row has no edit, and calling an empty std::function would throw.
        if (row.edit) row.edit(file);
        const std::string path = dir.file("state.c64s");
        const std::vector<uint8_t> bytes = file.build();
        writeWholeFile(path, std::string(bytes.begin(), bytes.end()));
        UiAction action = UiAction::of(UiActionKind::LoadState);
        action.path = path;
        EmulatorUI& ui = *machine.parts().emulatorUI;
        ui.postAction(action);
        testing::internal::CaptureStderr();
        machine.pass();
        const std::vector<std::string> printed = linesOf(testing::internal::GetCapturedStderr());
        ASSERT_EQ(printed.size(), 1u) << (printed.empty() ? "" : printed[0] + " / " + printed.back());
        size_t at = 0;
        for (const std::string& piece : row.said) {
            // Each search begins where the previous piece was found, so the pieces must start in
            // the listed order, with any text between them.
            at = printed[0].find(piece, at);
            ASSERT_NE(at, std::string::npos) << "'" << piece << "' in " << printed[0];
        }
        const std::vector<std::string> shown = ui.pendingFailures();
        ASSERT_EQ(shown.size(), 1u);
        // The window's message may leave off the beginning of the terminal line, but must match it
        // to the end.
        EXPECT_TRUE(printed[0].ends_with(shown[0])) << shown[0];
    }
}

// The command line's program is refused before the machine starts it, in the words and the one line
// the menu gives.
TEST(RefusalMessages, EmptyProgramOnTheCommandLineIsPrintedOnce) {
    ProgramProcess process;
    const std::string roms = TestData::path("roms-free/");
    // The ROMs are real files here, unlike the names in validConfig(), because this run goes past
    // --version and starts a machine.
    process.writeConfig("c64.Video.MODE=PAL\nc64.Kernal.ROM=" + roms + "kernal_generic.rom\nc64.BASIC.ROM=" + roms +
                        "basic_generic.rom\nc64.CHAR.ROM=" + roms + "chargen_openroms.rom\n");
    writeWholeFile((process.dir / "empty.prg").string(), "");
    // run() changes into the scratch directory first, so the relative name finds the file and the
    // message repeats it as given. The status is not compared, as a program still running after 3
    // seconds is ended by timeout.
    const ProgramProcess::Result result = process.run("--program empty.prg", 3);
    std::vector<std::string> lines = linesOf(result.err);
    // A machine without a sound device says so; that is not about the program.
    std::erase_if(lines, [](const std::string& line) { return line.rfind("Audio:", 0) == 0; });
    EXPECT_EQ(lines, std::vector<std::string>{"Error: PRG/P00 image is too small. (empty.prg)"}) << result.err;
}

}  // namespace
