// The conformance runner's parts: how a program is started, the list and its options, the expect
// list, whole-machine runs of small programs, and the process pool's handling of crashes and hangs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <iterator>
#include <set>

#include "board/ProgramPlacement.h"
#include "conformance/AssembledProgram.h"
#include "conformance/BootedMachines.h"
#include "conformance/ConformanceReport.h"
#include "conformance/FreeRoms.h"
#include "conformance/GenericCartridge.h"
#include "conformance/NameList.h"
#include "conformance/ParallelRuns.h"
#include "conformance/ProgramRunner.h"
#include "conformance/ProgramStart.h"
#include "conformance/RomSet.h"
#include "conformance/RunList.h"
#include "conformance/ScratchFolder.h"
#include "diagnostics/StateWriter.h"
#include "iec/D1541.h"
#include "iec/Drive.h"
#include "iec/GCRDiskSurface.h"
#include "program/Computer.h"
#include "tests/support/TestData.h"

namespace {

// BASIC's start pointer ($2B/$2C) as the KERNAL leaves it: $0801.
uint8_t basicPointers(uint16_t address) { return address == 43 ? 0x01 : address == 44 ? 0x08 : 0x00; }

TEST(ProgramStart, FollowsTheFormsAUserWouldType) {
    struct Case {
        const char* program;
        ProgramStart::Kind kind;
        uint16_t address;
        const char* typed;
    };
    const Case cases[] = {
        {"sys-number", ProgramStart::Kind::Sys, 2064, "SYS2064\r"},
        {"sys-peek", ProgramStart::Kind::Sys, 0x0821, "SYS2081\r"},
        {"basic-run", ProgramStart::Kind::Run, 0, "RUN\r"},
        {"machine-code", ProgramStart::Kind::Sys, 0xC000, "SYS49152\r"},
    };
    for (const Case& c : cases) {
        const ProgramStart start = ProgramStart::of(assembledProgram(c.program), basicPointers);
        EXPECT_EQ(start.kind, c.kind) << c.program;
        if (c.kind == ProgramStart::Kind::Sys) {
            EXPECT_EQ(start.address, c.address) << c.program;
        }
        EXPECT_EQ(start.typed(), c.typed) << c.program;
    }
}

TEST(ProgramStart, ImagesThatAreNotPlainBasic) {
    // Loaded at $0800 with the zero byte that precedes BASIC: the SYS line at $0801 still counts.
    ProgramImage fromZero{0x0800, {0x00, 0x0B, 0x08, 0x0A, 0x00, 0x9E, '2', '0', '6', '1', 0x00, 0x00, 0x00}};
    EXPECT_EQ(ProgramStart::of(fromZero, basicPointers).address, 2061);
    // A zero link: no BASIC line, so the code at the load address is entered.
    ProgramImage noLine{0x0801, {0x00, 0x00, 0xA9, 0x00, 0x8D, 0xFF, 0xD7}};
    EXPECT_EQ(ProgramStart::of(noLine, basicPointers).kind, ProgramStart::Kind::Sys);
    EXPECT_EQ(ProgramStart::of(noLine, basicPointers).address, 0x0801);
    // A SYS whose argument is not an address (a variable) is left to BASIC: RUN.
    ProgramImage variable{0x0801, {0x0A, 0x08, 0x0A, 0x00, 0x9E, 'A', 0x00, 0x00, 0x00}};
    EXPECT_EQ(ProgramStart::of(variable, basicPointers).kind, ProgramStart::Kind::Run);
    // Past $FFFF: no address either.
    ProgramImage tooFar{0x0801, {0x0C, 0x08, 0x0A, 0x00, 0x9E, '7', '0', '0', '0', '0', 0x00, 0x00, 0x00}};
    EXPECT_EQ(ProgramStart::of(tooFar, basicPointers).kind, ProgramStart::Kind::Run);

    std::string error;
    EXPECT_FALSE(ProgramImage::fromPrg({0x01, 0x08}, error));
    // The runner places programs by the rule every loader keeps: up to $FFFF and never around it.
    const struct {
        uint16_t load;
        size_t length;
        bool fits;
    } placements[] = {{0xFFFF, 2, false}, {0xFF00, 768, false}, {0xFFF0, 17, false}, {0xFFF0, 16, true},
                      {0x0001, 65536, false}, {0x0000, 65536, true}};
    for (const auto& placement : placements) {
        std::vector<uint8_t> prg{uint8_t(placement.load), uint8_t(placement.load >> 8)};
        prg.resize(2 + placement.length, 0xA5);
        error.clear();
        const std::optional<ProgramImage> image = ProgramImage::fromPrg(prg, error);
        EXPECT_EQ(image.has_value(), placement.fits) << placement.load << " + " << placement.length;
        EXPECT_EQ(error, placement.fits ? "" : ProgramPlacement::kTooLarge) << placement.load;
    }
}

TEST(RunList, OptionsFitTheMachine) {
    struct Case {
        const char* options;
        VideoMode video;
        std::optional<SidModel> sid;
        uint8_t reuCode;
        bool skipped;
    };
    const Case cases[] = {
        {"", VideoMode::PAL, std::nullopt, 0, false},
        {"vicii-ntsc", VideoMode::NTSC, std::nullopt, 0, false},
        {"vicii-pal,sid-old", VideoMode::PAL, SidModel::MOS6581, 0, false},
        {"sid-new", VideoMode::PAL, SidModel::MOS8580, 0, false},
        {"reu128k", VideoMode::PAL, std::nullopt, 1, false},
        {"reu512k", VideoMode::PAL, std::nullopt, 3, false},
        {"reu16m", VideoMode::PAL, std::nullopt, 8, false},
        {"cia-old,vicii-old", VideoMode::PAL, std::nullopt, 0, false},
        {"cia-4485", VideoMode::PAL, std::nullopt, 0, false},
        {"vicii-new", VideoMode::PAL, std::nullopt, 0, true},
        {"turbo-chameleon", VideoMode::PAL, std::nullopt, 0, true},
    };
    for (const Case& c : cases) {
        const RunSettings settings = RunList::settingsFor(c.options);
        EXPECT_EQ(settings.video, c.video) << c.options;
        EXPECT_EQ(settings.sid, c.sid) << c.options;
        EXPECT_EQ(settings.reuCode, c.reuCode) << c.options;
        EXPECT_EQ(!settings.skipReason.empty(), c.skipped) << c.options;
    }
}

TEST(RunList, ACartridgeIsFoundBesideItsProgram) {
    struct Case {
        const char* path;
        const char* options;
        const char* cartridge;  // relative to the list's folder
        bool fromPowerOn;
        bool error;
    };
    const Case cases[] = {
        {"C64/carts/x.prg", "mountcrt:a.crt", "C64/carts/a.crt", false, false},
        {"C64/carts/", "mountcrt:a.crt", "C64/carts/a.crt", true, false},
        {"top.prg", "sid-old,mountcrt:a.crt", "a.crt", false, false},
        {"C64/carts/", "mountcrt:sub/a.crt", "C64/carts/sub/a.crt", true, false},
        {"C64/x.prg", "", "", false, false},
        {"C64/carts/", "", "", true, true},
        {"C64/carts/x.prg", "mountcrt:../a.crt", "", false, true},
        {"C64/carts/x.prg", "mountcrt:/etc/a.crt", "", false, true},
        {"C64/carts/x.prg", "mountcrt:sub/../../a.crt", "", false, true},
        {"C64/carts/x.prg", "mountcrt:", "", false, true},
        {"C64/carts/x.prg", "mountcrt:sub/", "", false, true},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto runs = RunList::parse(std::string(c.path) + ",100," + c.options + "\n", error);
        ASSERT_TRUE(runs) << error;
        const RunSettings& settings = runs->front().settings;
        EXPECT_EQ(!settings.error.empty(), c.error) << c.path << " " << c.options << ": " << settings.error;
        EXPECT_EQ(settings.fromPowerOn, c.fromPowerOn) << c.path << " " << c.options;
        EXPECT_TRUE(settings.skipReason.empty()) << c.path << " " << c.options;
        if (!c.error) {
            EXPECT_EQ(settings.cartridge, c.cartridge) << c.path << " " << c.options;
        }
    }
}

TEST(RunList, ADriveRunHasA1541AndItsDiskBesideTheProgram) {
    struct Case {
        const char* path;
        const char* options;
        bool drive;
        const char* disk;  // relative to the list's folder
        bool skipped;
        bool error;
    };
    const Case cases[] = {
        {"drive/rpm/rpm1.prg", "mountd64:rpm.d64,vicii-pal", true, "drive/rpm/rpm.d64", false, false},
        {"drive/rpm/rpm1.prg", "mountg64:rpm.g64", true, "drive/rpm/rpm.g64", false, false},
        {"drive/skew/skew1.prg", "mountd64:sub/skew.d64", true, "drive/skew/sub/skew.d64", false, false},
        {"drive/via/via1.prg", "", true, "", false, false},
        {"vdrive/x/x.prg", "", true, "", false, false},
        {"general/fuxxortest/ef2-inst1.prg", "", true, "", false, false},
        {"general/other/x.prg", "", false, "", false, false},
        {"CIA/x.prg", "mountd64:x.d64", true, "CIA/x.d64", false, false},
        {"drive/rpm/rpm1.prg", "mountp64:rpm.p64", true, "", true, false},
        {"drive/rpm/rpm1.prg", "mountd64:../rpm.d64", true, "", false, true},
        {"drive/rpm/rpm1.prg", "mountg64:/etc/rpm.g64", true, "", false, true},
        {"drive/rpm/rpm1.prg", "mountd64:", true, "", false, true},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto runs = RunList::parse(std::string(c.path) + ",100," + c.options + "\n", error);
        ASSERT_TRUE(runs) << error;
        const RunSettings& settings = runs->front().settings;
        const std::string what = std::string(c.path) + " " + c.options;
        EXPECT_EQ(settings.drive, c.drive) << what;
        EXPECT_EQ(!settings.skipReason.empty(), c.skipped) << what;
        EXPECT_EQ(!settings.error.empty(), c.error) << what << ": " << settings.error;
        if (!c.error && !c.skipped) {
            EXPECT_EQ(settings.disk, c.disk) << what;
        }
    }
}

TEST(RunList, ParsesLinesAndNamesEachRun) {
    std::string error;
    const auto runs = RunList::parse("# comment\nSID/a.prg,1000,sid-old\n\nSID/a.prg,1000, sid-new\nX/b.prg,5\n", error);
    ASSERT_TRUE(runs) << error;
    ASSERT_EQ(runs->size(), 3u);
    EXPECT_EQ((*runs)[0].name(), "SID/a.prg sid-old");
    EXPECT_EQ((*runs)[1].name(), "SID/a.prg sid-new");
    EXPECT_EQ((*runs)[2].name(), "X/b.prg");
    EXPECT_EQ((*runs)[2].budget, 5u);
    for (const char* bad : {"a.prg\n", "a.prg,12x\n", ",100\n", "a.prg,\n"}) {
        EXPECT_FALSE(RunList::parse(bad, error)) << bad;
        EXPECT_EQ(error, "line 1: expected path,cycles[,options]");
    }
}

TEST(NameList, ExpectListAgainstResults) {
    const NameList expected = NameList::parse("# passes\nA/one.prg\nA/two.prg sid-old\nA/gone.prg\n");
    const std::vector<std::string> known = {"A/one.prg", "A/two.prg sid-old", "A/three.prg"};
    // A/one passed, A/two failed, A/three passed but is not listed; A/gone is not in the program list.
    const NameList::Difference difference =
        expected.compare({{"A/one.prg", true}, {"A/two.prg sid-old", false}, {"A/three.prg", true}}, known);
    EXPECT_EQ(difference.notPassing, std::vector<std::string>{"A/two.prg sid-old"});
    EXPECT_EQ(difference.unknown, std::vector<std::string>{"A/gone.prg"});
    EXPECT_EQ(difference.newPasses, std::vector<std::string>{"A/three.prg"});
    EXPECT_TRUE(difference.failed());
    // Runs left out by a filter are not held against the list.
    EXPECT_FALSE(NameList::parse("A/one.prg\n").compare({{"A/one.prg", true}}, known).failed());

    const NameList notes = NameList::parse("C64/x.prg: calls BASIC's $A871\nC64/y.prg\n");
    EXPECT_EQ(notes.noteFor("C64/x.prg"), "calls BASIC's $A871");
    EXPECT_TRUE(notes.contains("C64/y.prg"));
    EXPECT_EQ(notes.noteFor("C64/y.prg"), "");
}

TEST(ProgramRunner, RunsProgramsOnTheWholeMachine) {
    struct Case {
        const char* program;
        uint64_t budget;
        RunOutcome::Status status;
        uint8_t value;
    };
    const Case cases[] = {
        {"sys-number", 2'000'000, RunOutcome::Status::Pass, 0x00},
        {"sys-peek", 2'000'000, RunOutcome::Status::Pass, 0x00},
        {"basic-run", 2'000'000, RunOutcome::Status::Pass, 0x00},
        {"machine-code", 2'000'000, RunOutcome::Status::Fail, 0x42},
        {"endless", 300'000, RunOutcome::Status::Timeout, 0x00},
    };
    for (const Case& c : cases) {
        ProgramRunner runner(freeRoms(), RunList::settingsFor(""));
        const RunOutcome outcome = runner.run(assembledProgram(c.program), c.budget, true);
        EXPECT_EQ(outcome.status, c.status) << c.program << ": " << outcome.detail;
        EXPECT_EQ(outcome.value, c.value) << c.program;
        if (c.status == RunOutcome::Status::Pass) {
            EXPECT_LT(outcome.cycles, c.budget) << c.program;
            EXPECT_TRUE(outcome.screen.empty()) << c.program;
        } else {
            EXPECT_NE(outcome.screen.find("READY."), std::string::npos) << c.program << "\n" << outcome.screen;
        }
        if (c.status == RunOutcome::Status::Timeout) {
            EXPECT_EQ(outcome.cycles, c.budget);
        }
    }
}

TEST(ProgramRunner, WatchingARunForItsHangChangesNothingInIt) {
    // The watched frames run on the reference loop: the report's cycle, the screen and the state at the
    // end are those of the run nobody watched.
    ProgramRunner runner(freeRoms(), RunList::settingsFor(""));
    for (const char* program : {"sys-peek", "basic-run", "endless"}) {
        const RunOutcome plain = runner.run(assembledProgram(program), 500'000, true);
        const std::vector<uint8_t> plainState = runner.savedState();
        runner.watchForHang();
        const RunOutcome watched = runner.run(assembledProgram(program), 500'000, true);
        EXPECT_TRUE(watched.hang.watched) << program;
        EXPECT_FALSE(plain.hang.watched) << program;
        EXPECT_EQ(watched.status, plain.status) << program;
        EXPECT_EQ(watched.cycles, plain.cycles) << program;
        EXPECT_EQ(watched.screen, plain.screen) << program;
        EXPECT_EQ(runner.savedState(), plainState) << program;
    }
}

TEST(ProgramRunner, EachRunStartsFromTheBootedMachine) {
    // A runner serves runs one after another by putting back its state at READY: what a run leaves
    // (chip registers, RAM, banking, running timers) must not reach the next. The exact report cycle
    // and the screen of the later run are a fresh machine's.
    const RomSet roms = freeRoms();
    for (const char* options : {"", "vicii-ntsc,sid-new,reu512k"}) {
        const RunSettings settings = RunList::settingsFor(options);
        ProgramRunner reused(roms, settings);
        const RunOutcome disturbed = reused.run(assembledProgram("disturb"), 2'000'000, false);
        ASSERT_EQ(disturbed.status, RunOutcome::Status::Fail) << options << ": " << disturbed.detail;
        EXPECT_EQ(disturbed.value, 0x01) << options;
        for (const char* program : {"sys-peek", "basic-run", "endless"}) {
            const uint64_t budget = 500'000;
            const RunOutcome fresh = ProgramRunner(roms, settings).run(assembledProgram(program), budget, true);
            const RunOutcome later = reused.run(assembledProgram(program), budget, true);
            EXPECT_EQ(later.status, fresh.status) << options << " " << program << ": " << later.detail;
            EXPECT_EQ(later.cycles, fresh.cycles) << options << " " << program;
            EXPECT_EQ(later.screen, fresh.screen) << options << " " << program;
        }
    }
}

TEST(ProgramRunner, FitsTheListedMachine) {
    // Each fitting reaches READY and runs a program; an NTSC machine with a 16 MB REU and an 8580.
    ProgramRunner runner(freeRoms(), RunList::settingsFor("vicii-ntsc,sid-new,reu16m"));
    EXPECT_EQ(runner.run(assembledProgram("sys-number"), 2'000'000, false).status, RunOutcome::Status::Pass);
}

TEST(ProgramRunner, ADriveRunsProgramIsLoadedFromDevice8) {
    // A user loads a drive run's program from its drive, and LOAD leaves that device as the KERNAL's
    // current one: a program that goes on talking to "its" drive takes the number from $BA. Without a
    // drive nothing was loaded from one, and the boot's value stays.
    RomSet roms = freeRoms();
    roms.drive = BRINVALE_TEST_DOS;
    std::string error;
    const auto runs = RunList::parse("drive/x.prg,100\nx.prg,100\n", error);
    ASSERT_TRUE(runs) << error;
    ASSERT_TRUE((*runs)[0].settings.drive);
    ProgramRunner withDrive(roms, (*runs)[0].settings);
    EXPECT_EQ(withDrive.run(assembledProgram("current-device"), 2'000'000, false).value, 8);
    ASSERT_FALSE((*runs)[1].settings.drive);
    ProgramRunner alone(roms, (*runs)[1].settings);
    EXPECT_NE(alone.run(assembledProgram("current-device"), 2'000'000, false).value, 8);
}

// The chunk the drive saves of itself: its processor, RAM, VIAs, head, motor and place on the disk.
std::vector<uint8_t> driveChunk(const Drive& drive) {
    StateWriter writer;
    writer.beginFile();
    drive.saveState(writer);
    return writer.buffer();
}

TEST(ProgramRunner, TheDriveAndItsDiskComeBackForEachRun) {
    // A run of a disk option has a 1541 with that disk, running the test DOS from power-on. A run
    // that changes the drive (its RAM, its head, the bits on the disk) leaves nothing of it to the
    // next: that one's drive is a fresh machine's, cycle for cycle.
    RomSet roms = freeRoms();
    roms.drive = BRINVALE_TEST_DOS;
    const std::string media = TestData::path("media");
    std::string error;
    const auto runs = RunList::parse("x.prg,100,mountd64:testdisk.d64\ndrive/y.prg,100\n", error);
    ASSERT_TRUE(runs) << error;
    const RunSettings& withDisk = (*runs)[0].settings;
    ASSERT_TRUE(withDisk.drive);
    ProgramRunner fresh(roms, withDisk, media);
    const RunOutcome freshOutcome = fresh.run(assembledProgram("endless"), 300'000, false);
    ASSERT_NE(fresh.drive(), nullptr);
    ASSERT_TRUE(fresh.drive()->hasDisk());

    ProgramRunner reused(roms, withDisk, media);
    reused.run(assembledProgram("disturb"), 300'000, false);
    D1541& drive = dynamic_cast<D1541&>(*reused.drive());
    drive.memoryMap().ram[0x0300] ^= 0xFF;
    GCRDiskSurface& surface = drive.surface();
    surface.motorRunning = true;
    surface.setWriteMode(true);
    drive.tick(20'000);  // writes over what passes under the head
    surface.setWriteMode(false);
    surface.stepHead(0, 1);
    ASSERT_TRUE(surface.anyDirty());
    const RunOutcome later = reused.run(assembledProgram("endless"), 300'000, false);
    EXPECT_EQ(later.status, freshOutcome.status);
    EXPECT_EQ(driveChunk(*reused.drive()), driveChunk(*fresh.drive()));
    // The next bit under either head comes from the same track, read afresh from the image.
    GCRDiskSurface& freshSurface = dynamic_cast<D1541&>(*fresh.drive()).surface();
    surface.passBit();
    freshSurface.passBit();
    EXPECT_EQ(surface.currentTrack()->bytes, freshSurface.currentTrack()->bytes) << "the disk's own bits are back";
    EXPECT_FALSE(surface.anyDirty());

    // A drive folder's run has an empty drive; a disk that cannot be read stops the fitting.
    ProgramRunner empty(roms, (*runs)[1].settings, media);
    ASSERT_NE(empty.drive(), nullptr);
    EXPECT_FALSE(empty.drive()->hasDisk());
    RunSettings missing = withDisk;
    missing.disk = "absent.d64";
    EXPECT_THROW(ProgramRunner(roms, missing, media), std::runtime_error);
    RunSettings noRom = withDisk;
    EXPECT_THROW(ProgramRunner(freeRoms(), noRom, media), std::runtime_error);
}

TEST(ProgramRunner, ACartridgeIsInThePortFromPowerOn) {
    ScratchFolder folder;
    // Cold-start and warm-start vectors to $8009, the KERNAL's "CBM80" mark, then LDA #$00, STA $D7FF,
    // JMP *: the KERNAL's reset hands over to it at once.
    folder.write("autostart.crt", genericCartridge({0x09, 0x80, 0x09, 0x80, 0xC3, 0xC2, 0xCD, 0x38, 0x30, 0xA9, 0x00,
                                                    0x8D, 0xFF, 0xD7, 0x4C, 0x0E, 0x80},
                                                   0xEA));
    folder.write("plain.crt", genericCartridge({}, 0xA5));  // no mark: BASIC starts, the ROM shows at $8000
    folder.write("broken.crt", {'C', '6', '4'});
    const RomSet roms = freeRoms();
    std::string error;
    const auto runs = RunList::parse("./,100000,mountcrt:autostart.crt\nx.prg,2000000,mountcrt:plain.crt\n", error);
    ASSERT_TRUE(runs) << error;

    // Alone, the cartridge reports from its own ROM a few instructions after power-on; a runner used
    // twice and a run forked from a prepared machine count the same cycles from power-on.
    const RunSettings& alone = (*runs)[0].settings;
    ProgramRunner reused(roms, alone, folder.path);
    const RunOutcome first = reused.runAlone(100'000, false);
    EXPECT_EQ(first.status, RunOutcome::Status::Pass) << first.detail;
    EXPECT_LT(first.cycles, 1'000u);
    EXPECT_EQ(reused.runAlone(100'000, false).cycles, first.cycles);
    BootedMachines machines(roms, folder.path);
    machines.prepare(alone);
    const ParallelRuns::Job job{[&]() -> RunOutcome {
                                    std::string findError;
                                    ProgramRunner* runner = machines.find(alone, findError);
                                    if (runner == nullptr) throw std::runtime_error(findError);
                                    return runner->runAlone(100'000, false);
                                },
                                0};
    std::optional<RunOutcome> forked;
    ParallelRuns::run({job}, {0}, 1, [&](size_t, const RunOutcome& outcome) { forked = outcome; });
    ASSERT_TRUE(forked);
    EXPECT_EQ(forked->status, RunOutcome::Status::Pass) << forked->detail;
    EXPECT_EQ(forked->cycles, first.cycles);

    // With a program the machine still boots to READY, and the program sees the cartridge's ROM.
    const RunOutcome withProgram = ProgramRunner(roms, (*runs)[1].settings, folder.path).run(assembledProgram("read-8000"), 2'000'000, false);
    EXPECT_EQ(withProgram.status, RunOutcome::Status::Fail) << withProgram.detail;
    EXPECT_EQ(withProgram.value, 0xA5);

    // A missing or malformed image stops the fitting, saying which file and why.
    for (const char* name : {"missing.crt", "broken.crt"}) {
        RunSettings settings = alone;
        settings.cartridge = name;
        try {
            ProgramRunner runner(roms, settings, folder.path);
            ADD_FAILURE() << name << " was accepted";
        } catch (const std::runtime_error& refused) {
            EXPECT_NE(std::string(refused.what()).find(name), std::string::npos) << refused.what();
        }
    }
}

TEST(BootedMachines, ARunForkedFromTheBootedMachineIsAFreshMachinesRun) {
    // The report's exact cycle depends on where in its keyboard scan and cursor blink the booted
    // machine stands, and the screen on all it did: both must be a fresh machine's. Two runs forked
    // from the same machine also show that a run leaves it as it was.
    struct Case {
        const char* program;
        const char* options;
        uint64_t budget;
    };
    const Case cases[] = {
        {"sys-peek", "", 2'000'000},
        {"basic-run", "vicii-ntsc,sid-new,reu512k", 2'000'000},
        {"endless", "sid-old", 300'000},
    };
    BootedMachines machines(freeRoms());
    for (const Case& c : cases) machines.prepare(RunList::settingsFor(c.options));
    for (const Case& c : cases) {
        const RunSettings settings = RunList::settingsFor(c.options);
        const ProgramImage image = assembledProgram(c.program);
        const RunOutcome fresh = ProgramRunner(freeRoms(), settings).run(image, c.budget, true);
        const ParallelRuns::Job job{[&]() -> RunOutcome {
                                        std::string error;
                                        ProgramRunner* runner = machines.find(settings, error);
                                        if (runner == nullptr) throw std::runtime_error(error);
                                        return runner->run(image, c.budget, true);
                                    },
                                    0};
        std::vector<RunOutcome> forked(2);
        ParallelRuns::run({job, job}, {0, 1}, 1, [&](size_t index, const RunOutcome& outcome) { forked[index] = outcome; });
        for (const RunOutcome& outcome : forked) {
            EXPECT_EQ(outcome.status, fresh.status) << c.program << ": " << outcome.detail;
            EXPECT_EQ(outcome.value, fresh.value) << c.program;
            EXPECT_EQ(outcome.cycles, fresh.cycles) << c.program;
            EXPECT_EQ(outcome.screen, fresh.screen) << c.program;
        }
    }
    std::string error;
    EXPECT_EQ(machines.find(RunList::settingsFor("reu16m"), error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(BootedMachines, ADriveAndEachDiskAreFittingsOfTheirOwn) {
    RomSet roms = freeRoms();
    roms.drive = BRINVALE_TEST_DOS;
    const std::string media = TestData::path("media");
    std::string error;
    const auto runs = RunList::parse("x.prg,100\ndrive/x.prg,100\nx.prg,100,mountd64:testdisk.d64\n", error);
    ASSERT_TRUE(runs) << error;
    BootedMachines machines(roms, media);
    for (const ListedRun& run : *runs) machines.prepare(run.settings);
    ProgramRunner* plain = machines.find((*runs)[0].settings, error);
    ProgramRunner* empty = machines.find((*runs)[1].settings, error);
    ProgramRunner* withDisk = machines.find((*runs)[2].settings, error);
    ASSERT_TRUE(plain != nullptr && empty != nullptr && withDisk != nullptr) << error;
    EXPECT_EQ(plain->drive(), nullptr);
    ASSERT_NE(empty->drive(), nullptr);
    EXPECT_FALSE(empty->drive()->hasDisk());
    ASSERT_NE(withDisk->drive(), nullptr);
    EXPECT_TRUE(withDisk->drive()->hasDisk());
}

TEST(ParallelRuns, CrashesAndHangsEndOnlyTheirOwnRun) {
    RunOutcome fine;
    fine.status = RunOutcome::Status::Fail;
    fine.value = 0x7F;
    fine.cycles = 123456789012ull;
    fine.detail = "a detail\nover two lines";
    fine.screen = "ROW ONE\nROW TWO\n";
    fine.picture = true;
    fine.differingPixels = 4242;
    fine.firstX = -31;
    fine.firstY = 199;
    const std::vector<ParallelRuns::Job> jobs = {
        {[&] { return fine; }, 0},
        {[]() -> RunOutcome { std::abort(); }, 0},
        {[]() -> RunOutcome {
             ::sleep(30);
             return {};
         },
         0.5},
        {[]() -> RunOutcome { throw std::runtime_error("no machine"); }, 0},
    };
    std::vector<std::optional<RunOutcome>> outcomes(jobs.size());
    ParallelRuns::run(jobs, {3, 2, 1, 0}, 2, [&](size_t index, const RunOutcome& outcome) { outcomes[index] = outcome; });
    for (const auto& outcome : outcomes) ASSERT_TRUE(outcome);
    EXPECT_EQ(outcomes[0]->status, RunOutcome::Status::Fail);
    EXPECT_EQ(outcomes[0]->value, 0x7F);
    EXPECT_EQ(outcomes[0]->cycles, 123456789012ull);
    EXPECT_EQ(outcomes[0]->detail, "a detail over two lines");
    EXPECT_EQ(outcomes[0]->screen, fine.screen);
    EXPECT_TRUE(outcomes[0]->picture);
    EXPECT_EQ(outcomes[0]->differingPixels, 4242u);
    EXPECT_EQ(outcomes[0]->firstX, -31);
    EXPECT_EQ(outcomes[0]->firstY, 199);
    EXPECT_EQ(outcomes[1]->status, RunOutcome::Status::Error);
    EXPECT_NE(outcomes[1]->detail.find("crashed (signal " + std::to_string(SIGABRT) + ")"), std::string::npos);
    EXPECT_EQ(outcomes[2]->status, RunOutcome::Status::Error);
    EXPECT_NE(outcomes[2]->detail.find("killed"), std::string::npos);
    EXPECT_EQ(outcomes[3]->detail, "no machine");
}

}  // namespace
