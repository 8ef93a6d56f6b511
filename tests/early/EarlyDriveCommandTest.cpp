/*
 * Drives the monitor's drive command on a booted machine with one mounted disk and checks the text
 * it prints. DriveCommandMachine does the shared set-up: it sets the test ROMs, boots, and mounts
 * a copy of the test disk, which leaves a drive at device 8. The tests then go from the help and
 * the refusals to the memory dump arguments and the processor and chip reports. Long reports are
 * checked by their opening and a few lines, since the rest depends on what the drive has been
 * doing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cpu/CPU.h"
#include "iec/Drive.h"
#include "machine/MediaManager.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/monitor/MonitorTestSupport.h"
#include "tests/support/TestData.h"

// The earlier drive command: its help, its refusals and its memory form, on a 1541 at device 8.

namespace {

std::string testRom(const char* half) { return std::string(BRINVALE_TEST_ROM_DIR) + "/1541-test-" + half + ".bin"; }

// The \x85 is a single raw byte, not a UTF-8 sequence, and counts as one in the size checked
// below.
const std::string kHelp =
    "\n"
    "drive - Inspect IEC disk drives\n"
    "\n"
    "Usage:\n"
    "  drive                             Show all attached drives\n"
    "  drive <id>                        Show summary for drive (8,9,10\x85)\n"
    "  drive <id> cpu                    Show drive CPU state\n"
    "  drive <id> mem address [count]    Dump memory range\n"
    "  drive <id> via1                   Show VIA1 state (1541/1571)\n"
    "  drive <id> via2                   Show VIA2 state\n"
    "  drive <id> cia                    Show CIA state (1571/1581)\n"
    "  drive <id> fdc                    Show FDC controller state\n"
    "  drive <id> state                  Show drive IEC physical and legacy/debug state\n"
    "  drive <id> step                   Tick drive once\n";

const std::string kUsage8 = "Usage:\n  drive 8 mem <addr> [count]\n  drive 8 mem <start>-<end>\n";

struct DriveCommandMachine : MonitorMachine {
    ScratchDir dir;
    DriveCommandMachine() {
        machine.computer->set1541LoRom(testRom("lo"));
        machine.computer->set1541HiRom(testRom("hi"));
        // The ASSERT macros contain a return and cannot be used in a constructor, so a failed
        // set-up step is recorded and the test body still runs.
        EXPECT_GT(machine.bootToReady(), 0);
        const std::string disk = dir.file("disk8.d64");
        // The drive gets a copy in the scratch directory, so a write to the mounted image cannot
        // alter the shared test disk.
        std::filesystem::copy_file(TestData::path("media/testdisk.d64"), disk);
        parts().mediaManager->disks.attachDisk(8, 1, disk);
        EXPECT_NE(parts().drives[8], nullptr);
    }
    // The first line of the dump: where it starts and how many bytes it shows.
    std::string dumpHeading(const std::string& line) {
        const std::string text = run(line);
        // If there is no line feed, find gives npos and substr returns the whole text, so an
        // unexpected one-line message shows up in the failure.
        return text.substr(0, text.find('\n'));
    }
};

TEST(EarlyDriveCommand, HelpIsItsOwnAndNotASubcommand) {
    DriveCommandMachine m;
    ASSERT_EQ(kHelp.size(), 658u);
    for (const char* line : {"drive help", "drive ?", "drive --help"}) EXPECT_EQ(m.run(line), kHelp) << line;
    // After a device number, help is looked up as a subcommand and refused, though the refusal
    // prints the same help text.
    EXPECT_EQ(m.run("drive 8 help"), "Unknown drive subcommand: help\n" + kHelp);
    EXPECT_EQ(m.run("drive 8 bogus"), "Unknown drive subcommand: bogus\n" + kHelp);
}

TEST(EarlyDriveCommand, DeviceNumbersAndLists) {
    DriveCommandMachine m;
    const std::string list = m.run("drive");
    EXPECT_EQ(list.rfind("IEC Devices:\n", 0), 0u) << list;
    EXPECT_EQ(m.run("drive all"), list);
    EXPECT_EQ(m.run("drive list"), list);
    for (const char* id : {"all", "list", "x", "99999999999", "8x"}) {
        // The words all and list make a list only when they stand alone; with a second word they
        // are taken as a drive number. The lines built are "drive all 8" and, for the others, the
        // word followed by cpu. A number too large to parse gets the same message as a word.
        const std::string line = std::string("drive ") + id + (id[0] == 'a' ? " 8" : " cpu");
        EXPECT_EQ(m.run(line), std::string("Error: drive ID must be numeric: ") + id + "\n") << line;
    }
    EXPECT_EQ(m.run("drive 99 cpu"), "No such device with ID:99\n");
    EXPECT_EQ(m.run("drive 8 cia"), "Device has no CIA chip\n");
}

TEST(EarlyDriveCommand, MemoryForms) {
    DriveCommandMachine m;
    // A missing count and a count of 0 both mean 16. Counts are decimal unless marked with $, so
    // 64 and $40 agree, while addresses are hexadecimal even without it. Range ends are inclusive,
    // $03FF - $0300 + 1 = 256; reversed ends are swapped, and a count after a range is ignored.
    const struct {
        const char* line;
        const char* heading;
    } dumps[] = {
        {"drive 8 mem $0300", "Drive 8 Memory Dump ($0300 for 16 bytes):"},
        {"drive 8 mem $0300 0", "Drive 8 Memory Dump ($0300 for 16 bytes):"},
        {"drive 8 mem $0300 64", "Drive 8 Memory Dump ($0300 for 64 bytes):"},
        {"drive 8 mem $0300 $40", "Drive 8 Memory Dump ($0300 for 64 bytes):"},
        {"drive 8 mem $0300-$03FF", "Drive 8 Memory Dump ($0300 for 256 bytes):"},
        {"drive 8 mem $0300..$03FF", "Drive 8 Memory Dump ($0300 for 256 bytes):"},
        {"drive 8 mem $0300:$03FF", "Drive 8 Memory Dump ($0300 for 256 bytes):"},
        {"drive 8 mem $03FF-$0300 7", "Drive 8 Memory Dump ($0300 for 256 bytes):"},
        {"drive 8 mem 0-FFFE", "Drive 8 Memory Dump ($0000 for 65535 bytes):"},
    };
    for (const auto& d : dumps) EXPECT_EQ(m.dumpHeading(d.line), d.heading) << d.line;
    EXPECT_EQ(m.run("drive 8 mem"), kUsage8);
    // 0-FFFF would be 65536 bytes, one more than the 65535 of 0-FFFE, the longest range accepted
    // above.
    EXPECT_EQ(m.run("drive 8 mem 0-FFFF"), "Error parsing mem arguments: Range too large\n" + kUsage8);
    // The wording between the prefix and the usage is left open, apart from the phrase about the
    // endpoint.
    const std::string open = m.run("drive 8 mem $0300-");
    EXPECT_EQ(open.rfind("Error parsing mem arguments: ", 0), 0u) << open;
    EXPECT_NE(open.find("missing endpoint"), std::string::npos) << open;
    EXPECT_EQ(open.substr(open.size() - kUsage8.size()), kUsage8);
}

TEST(EarlyDriveCommand, ProcessorAndChipReports) {
    DriveCommandMachine m;
    CPU& cpu = *m.parts().drives[8]->cpu();
    cpu.sr = 0x24;
    const std::string text = m.run("drive 8 cpu");
    EXPECT_EQ(text.rfind("Drive 8 CPU:\nPC=$", 0), 0u) << text;
    EXPECT_NE(text.find("  P=$24  (NV-BDIZC=00-00100)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nOP=$"), std::string::npos) << text;
    const std::string via1 = m.run("drive 8 via1");
    EXPECT_EQ(via1.rfind("VIA1 Registers:\n", 0), 0u) << via1;
    EXPECT_EQ(via1.find("Timer Runtime State"), std::string::npos) << "the report ends with the IRQ line";
    EXPECT_EQ(via1.substr(via1.rfind("  IRQ Active:")).back(), '\n');
    const std::string via2 = m.run("drive 8 via2");
    EXPECT_NE(via2.find("\nMechanics (decoded):\n"), std::string::npos) << via2;
    EXPECT_EQ(via2.find("Timer Runtime State"), std::string::npos);
}

}  // namespace
