// The verdict on a run listed to hang (expect:timeout), a row per rule of the hang watch: each row is
// a small program of tests/conformance/asm (or a cartridge, or a machine changed under the program)
// with the verdict the rules give and why. Breaking any one rule of HangWatch or InterruptNesting
// turns at least one row.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "board/Memory.h"
#include "conformance/AssembledProgram.h"
#include "conformance/ConformanceReport.h"
#include "conformance/FreeRoms.h"
#include "conformance/GenericCartridge.h"
#include "conformance/ProgramRunner.h"
#include "conformance/RomSet.h"
#include "conformance/RunList.h"
#include "conformance/RunWatcher.h"
#include "conformance/ScratchFolder.h"
#include "program/Computer.h"

namespace {

// A program's budget: some 50 PAL frames.
constexpr uint64_t kBudget = 1'000'000;

// Changes the machine a run goes on: once the program is placed and typed in, a few frames before the
// budget's last, and as the last begins.
class MachineChange : public RunWatcher {
public:
    // A PAL frame takes 63 * 312 = 19656 cycles, so the budget of 1,000,000 holds about 50.9 of
    // them. A change after the 45th frame leaves some five whole frames for the machine to settle
    // before the last one, which the verdict is taken from.
    static constexpr int kLateFrame = 45;
    std::function<void(Computer&)> atStart;
    std::function<void(Computer&)> late;
    std::function<void(Computer&)> atLastFrame;
    // The frame count starts again with the run. Each hook is tested before its call, because
    // calling an empty std::function throws.
    void starting(Computer& computer) override {
        frames = 0;
        if (atStart) atStart(computer);
    }
    // Called after each frame with the cycles run so far. Both hooks count against kBudget and not
    // against the listed budget, so they suit rows that run a program; a cartridge alone runs for
    // 3,000,000 cycles, and its last frame would be missed.
    void frameRan(Computer& computer, uint64_t cyclesSoFar) override {
        // The equality lets the late change happen once, after frame 45, and not after each frame
        // from there on.
        if (++frames == kLateFrame && late) late(computer);
        const auto frame = static_cast<uint64_t>(computer.timing->cyclesPerFrame());
        // Picks the frame end after which at most one frame and 64 cycles remain, the 64 being
        // slack for a frame that does not end exactly on its boundary. Counted from zero, 49 PAL
        // frames leave 36,856 cycles, too many for 19,720, and 50 leave 17,200, which fits. The
        // test against kBudget comes first because the unsigned difference would wrap once the
        // budget is passed. Two frame ends can both fit when the first falls within the slack, so
        // the change must bear being made twice.
        if (atLastFrame && cyclesSoFar < kBudget && kBudget - cyclesSoFar <= frame + 64) atLastFrame(computer);
    }
    bool needsFramesAfter(uint64_t) const override { return false; }

private:
    // Frames run since starting(); frameRan() raises it before comparing, so the first frame
    // counts as 1.
    int frames = 0;
};

// Stores straight into the RAM array and not through a processor write, so ROM or I/O banked in at
// the address does not matter, and the running program has not written the bytes itself. The
// address is 16 bits wide and wraps from $FFFF to $0000.
void poke(Computer& computer, uint16_t address, std::initializer_list<uint8_t> bytes) {
    for (const uint8_t byte : bytes) computer.components.memory->ram[address++] = byte;
}

using Status = RunOutcome::Status;

// The openings of the details are matched as prefixes, so each stops before the part that varies
// from run to run, such as instruction counts and addresses.
constexpr const char* kOwnCode = "the budget ended with no report, in the program's own code: ";
// No colon here: the text that follows says where the processor jammed, and the row checks it
// through `holds`.
constexpr const char* kJammed = "the budget ended with no report, the processor jammed";
constexpr const char* kNotOwn = "the budget ended with no report, but not in a hang of the program's own: ";
// Follows kOwnCode or kNotOwn when a handler that was left open stands in for the main line. The
// interrupt storm rows look for the same words with a comma after them, since there no single
// handler took the main line's place.
constexpr const char* kMainLineNeverRan = "the main line never ran in the last frame: ";
// Follows the kind of handler, as in "an NMI handler entered before it never returned and ran as
// the main line; ". A row that adds "0 of its" also pins that none of that handler's instructions
// counted as the program's.
constexpr const char* kHeldAsMainLine = "entered before it never returned and ran as the main line; ";
// Ends with what was waited for: an instruction in the loaded bytes for a program started with
// RUN, or the start address for one started with SYS.
constexpr const char* kNeverStarted = "the budget ended with no report, but the program never started: the processor never ran ";

// One row of the table, filled in as an aggregate, so the order of the fields is the order of the
// values in hangCases().
struct HangCase {
    const char* name;
    // A program of tests/conformance/asm; none: the cartridge of `options` runs alone from power-on.
    const char* program;
    const char* options;  // the list's options besides expect:timeout
    // Pass means the budget ended in a hang of the program's own, Timeout that it ended in any
    // other way without a report, and Fail that the program reported.
    Status verdict;
    const char* line;    // the run's line opens so, before the run's name and the detail
    // A std::string and not a pointer, because some rows join it from several of the openings
    // above.
    std::string detail;  // the verdict's detail starts so
    const char* holds;   // and holds this
    const char* why;
    // The hooks come last and default to none, so most rows leave them out. A row that needs a
    // later hook passes nullptr for those before it.
    std::function<void(Computer&)> atStart = nullptr;
    std::function<void(Computer&)> late = nullptr;
    std::function<void(Computer&)> atLastFrame = nullptr;
};

// Cold-start and warm-start vectors to $8009 and the KERNAL's "CBM80" mark: the cartridge starts at
// power-on; the bytes after them are its code.
std::vector<uint8_t> autostarting(std::vector<uint8_t> code) {
    // Two vectors of two bytes, low byte first, and the five bytes of the mark make nine, so the
    // code begins at offset 9, the $8009 both vectors hold. Code that jumps back to its own start
    // relies on that address too, so a change in the length of this head must change them
    // together.
    std::vector<uint8_t> rom = {0x09, 0x80, 0x09, 0x80, 0xC3, 0xC2, 0xCD, 0x38, 0x30};
    rom.insert(rom.end(), code.begin(), code.end());
    return rom;
}

// A Final Cartridge III of one 16K bank, which shows its ROM's last 512 bytes at $DE00-$DFFF whatever
// its mode: it starts at power-on with `start` and holds INC $D020, JMP $DE10 at $DE10, and `io` from
// $DE20 on.
std::vector<uint8_t> finalCartridgeIII(const std::vector<uint8_t>& start, const std::vector<uint8_t>& io) {
    constexpr uint16_t kFinalCartridgeIII = 3;
    // 16K seen at $8000-$BFFF. The filler $EA is NOP.
    std::vector<uint8_t> bank(0x4000, 0xEA);
    const std::vector<uint8_t> rom = autostarting(start);
    std::copy(rom.begin(), rom.end(), bank.begin());
    const std::vector<uint8_t> loop = {0xEE, 0x20, 0xD0, 0x4C, 0x10, 0xDE};
    // The last 512 bytes of the bank begin at offset 0x3E00 and appear at $DE00, so offset 0x3E10
    // is $DE10. The JMP names that I/O address and not the ROM one, which keeps the loop in the
    // I/O area.
    std::copy(loop.begin(), loop.end(), bank.begin() + 0x3E10);
    // Offset 0x3E20 is $DE20, clear of the six bytes of the loop at $DE10-$DE15. From here to the
    // end of the bank there is room for 480 bytes.
    std::copy(io.begin(), io.end(), bank.begin() + 0x3E20);
    // EXROM and GAME both low select the 16K configuration, so the autostart head is visible at
    // $8000 when the KERNAL looks for its mark.
    return oneChipCartridge(kFinalCartridgeIII, 0, 0, 0x8000, bank);
}

// Several rows run the same code and differ in one condition, which shows that condition to decide
// the verdict. "endless" passes as it is; with $C6, the count of keys in the keyboard buffer, set
// to 0, its SYS is never typed; with $60 (RTS) at $C003, in place of the JMP that follows the
// three bytes of INC $D020, it falls back to BASIC. Likewise a loop in cartridge ROM passes when
// the cartridge runs alone and times out beside a program.
std::vector<HangCase> hangCases() {
    return {
        {"its own loop", "endless", "", Status::Pass, "pass", kOwnCode, "main-line instructions",
         "INC $D020 / JMP: every main-line instruction in its loaded bytes"},
        {"a jam", "jam", "", Status::Pass, "pass", kJammed, " in the program's memory",
         "a JAM stops the processor until a reset: no instruction runs, the program's or another's"},
        {"BASIC that SYSes to its loop", "basic-sys-loop", "", Status::Pass, "pass", kOwnCode, "main-line instructions",
         "started with RUN, it starts at its first instruction in its loaded bytes"},
        {"code it wrote at run time", "hang-self-written", "", Status::Pass, "pass", kOwnCode, "main-line instructions",
         "the loop it copied to $C000 is RAM that changed after it started: its own"},
        {"a main line mostly its own, partly in the KERNAL", "hang-mostly-own", "", Status::Pass, "pass", kOwnCode,
         "main-line instructions",
         "40 NOPs and a JSR GETIN a round: more than half of the main line runs in the program"},
        {"a GETIN loop", "hang-getin-loop", "", Status::Timeout, "timeout", kNotOwn, " in KERNAL ROM",
         "JSR $FFE4 / JMP: four fifths of the main line run in the KERNAL's GETIN, the way BASIC's own wait "
         "for a key does; the machine cannot tell waiting for a key from having fallen back to READY, so "
         "the verdict fails safe (a false timeout is seen and looked at, a false pass hides a fault)"},
        {"a main line that returned to BASIC while its IRQ handler runs", "hang-irq-back-to-basic", "",
         Status::Timeout, "timeout", kNotOwn, "0 of the last frame's",
         "its busy handler holds two thirds of the frame, but the main line is BASIC's idle loop: the "
         "handler is not the program's hang"},
        {"an NMI handler that never returns: a new stack and BASIC's warm start", "hang-nmi-restarts-basic", "",
         Status::Timeout, "timeout", kNotOwn, "0 of the last frame's",
         "the stack pointer climbs past where the NMI found it: the handler is left, and the main line "
         "from there is BASIC's, while the busy IRQ handler goes on"},
        {"an NMI handler that jumps to BASIC's warm start with the stack at its top", "hang-nmi-to-basic", "",
         Status::Timeout, "timeout",
         std::string(kNotOwn) + kMainLineNeverRan + "an NMI handler " + kHeldAsMainLine + "0 of its", " in KERNAL ROM",
         "the stack never climbs back to where the NMI found it, so its handler stays open and runs BASIC's "
         "idle loop in the main line's place; the busy IRQ handler nested in it is the program's, but a "
         "handler nested in the main line decides nothing"},
        {"a BRK that its own vector leads to BASIC's warm start", "hang-brk-to-basic", "", Status::Timeout, "timeout",
         std::string(kNotOwn) + kMainLineNeverRan + "a BRK handler " + kHeldAsMainLine + "0 of its", " in KERNAL ROM",
         "$0316 points at a JMP ($A002) of its own: the BRK handler never returns and runs BASIC's idle loop "
         "in the main line's place, however busy the program's IRQ handler nested in it"},
        {"a BRK the KERNAL takes", "hang-brk-kernal", "", Status::Timeout, "timeout",
         std::string(kNotOwn) + kMainLineNeverRan + "a BRK handler " + kHeldAsMainLine + "0 of its", " in KERNAL ROM",
         "the KERNAL's own BRK path ends in BASIC with the stack below where the BRK found it: the detail "
         "names the handler that runs as the main line and where it ended, not a main line that never ran"},
        {"an NMI handler that sets the stack lower and loops in its own code", "hang-nmi-own-loop", "", Status::Pass,
         "pass", std::string(kOwnCode) + kMainLineNeverRan + "an NMI handler " + kHeldAsMainLine,
         "in the program's memory",
         "a hang of the program's own: the handler never returns, and its loop holds the processor in the "
         "main line's place; the KERNAL's IRQ handlers nested in it decide nothing"},
        {"an NMI inside its IRQ handler", "hang-nested-nmi", "", Status::Timeout, "timeout", kNotOwn,
         "0 of the last frame's",
         "the NMI's RTI leaves the NMI handler only: the rest of the busy IRQ handler is still a handler, "
         "and the main line is BASIC's"},
        {"a handler entered long before the last frame and left inside it", "hang-long-nmi", "", Status::Timeout,
         "timeout", kNotOwn, "0 of the last frame's",
         "the NMI came some fifty frames before the last; its busy tail in the last frame is still the "
         "handler, and the main line it returns to is BASIC's",
         nullptr, nullptr, [](Computer& computer) { computer.components.memory->ram[0x02] = 1; }},
        {"an interrupt storm in its own handler, through $FFFE in RAM under the KERNAL", "hang-storm-own", "",
         Status::Pass, "pass", kOwnCode, "the main line never ran in the last frame, and ",
         "an IRQ it never acknowledges comes again at each RTI: the main line never runs, and the "
         "handlers that hold the processor are its code"},
        {"an interrupt storm in the KERNAL's handler", "hang-storm-rom", "", Status::Timeout, "timeout", kNotOwn,
         "the main line never ran in the last frame, and 0 of its",
         "the VIC's raster interrupt, which the KERNAL never acknowledges: the handlers that hold the "
         "processor are ROM, not the program's"},
        {"a jump into a loop it neither loaded nor wrote", "hang-leftover", "", Status::Timeout, "timeout", kNotOwn,
         "in RAM the program neither loaded nor wrote",
         "the loop at $C100 was in memory before the program started: RAM, but not the program's",
         [](Computer& computer) { poke(computer, 0xC100, {0xEE, 0x20, 0xD0, 0x4C, 0x00, 0xC1}); }},
        {"BASIC that POKEs a loop into RAM and SYSes to it", "hang-basic-poke-sys", "", Status::Timeout, "timeout",
         kNeverStarted, "an instruction in its loaded bytes after RUN",
         "a program started with RUN starts at an instruction in its loaded bytes; which bytes BASIC "
         "writes are the program's code and which its own workings (variables, CHRGET's pointer, the "
         "stack) the machine cannot tell, so the verdict fails safe"},
        {"BASIC's own loop", "basic-goto", "", Status::Timeout, "timeout", kNeverStarted,
         "an instruction in its loaded bytes after RUN", "GOTO runs the interpreter's code, never the program's"},
        {"a program never typed in", "endless", "", Status::Timeout, "timeout", kNeverStarted, "its start at $C000",
         "the processor never reached its SYS address",
         [](Computer& computer) { computer.components.memory->ram[0x00C6] = 0; }},
        {"a loop that returns to BASIC a few frames before the end", "endless", "", Status::Timeout, "timeout", kNotOwn,
         " in KERNAL ROM",
         "an RTS in place of its JMP: its own loop held most of the budget, but BASIC's idle loop holds the "
         "last frame, the one that counts",
         nullptr,
         [](Computer& computer) { computer.components.memory->ram[0xC003] = 0x60; }},
        {"a report of $42", "machine-code", "", Status::Fail, "FAIL $42",
         "reported $42 where the budget should have ended with no report", "",
         "any report ends a run listed to hang as a failure"},
        {"a report of $00", "sys-number", "", Status::Fail, "FAIL $00",
         "reported $00 where the budget should have ended with no report", "",
         "even a pass report: the program reached a point it should never have reached"},
        {"a cartridge's own ROM loop", nullptr, "mountcrt:loops.crt", Status::Pass, "pass", kOwnCode,
         "main-line instructions", "alone, the cartridge is the program: its ROM is its code"},
        {"a cartridge that leaves the machine in BASIC", nullptr, "mountcrt:plain.crt", Status::Timeout, "timeout",
         kNotOwn, "0 of the last frame's", "without the KERNAL's mark BASIC starts, and its idle loop is ROM"},
        {"a program that jumps into a cartridge's ROM", "hang-cartridge-rom", "mountcrt:rom-loop.crt",
         Status::Timeout, "timeout", kNotOwn, " in Cartridge LO",
         "a cartridge plugged in beside a program is a fitting of the machine, not the program"},
        {"a cartridge's own loop in its I/O area", nullptr, "mountcrt:io-loop.crt", Status::Pass, "pass", kOwnCode,
         "main-line instructions",
         "alone, the cartridge is the program: what it shows at $DE00-$DFFF is its code too"},
        {"a program that jumps into a cartridge's I/O area", "hang-cartridge-io", "mountcrt:io-boots-basic.crt",
         Status::Timeout, "timeout", kNotOwn, " in I/O",
         "beside a program, the cartridge's I/O area is not the program's"},
    };
}

// Writes the cartridges the rows mount, then takes each row through the same path as a listed run:
// a line is built and parsed, the run is made under the hang watch, the outcome is turned into a
// verdict, and the verdict, its detail and the report line are compared with the row.
TEST(HangVerdict, EachRuleHasACaseThatTurnsWhenItBreaks) {
    ScratchFolder folder;
    // INC $D020, JMP $8009.
    folder.write("loops.crt", genericCartridge(autostarting({0xEE, 0x20, 0xD0, 0x4C, 0x09, 0x80}), 0xEA));
    // With $A5 throughout there is no mark at $8004, so the KERNAL passes the cartridge by and
    // goes on to BASIC.
    folder.write("plain.crt", genericCartridge({}, 0xA5));
    // INC $D020, JMP $8000, and no mark: BASIC starts, and the loop waits at $8000.
    folder.write("rom-loop.crt", genericCartridge({0xEE, 0x20, 0xD0, 0x4C, 0x00, 0x80}, 0xEA));
    // The start code at $8009 is a single JMP $DE10, which leaves the ROM for the loop in the I/O
    // area.
    folder.write("io-loop.crt", finalCartridgeIII({0x4C, 0x10, 0xDE}, {}));
    // From $DE20: the KERNAL's start-up (IOINIT, RAMTAS, RESTOR, CINT), the cartridge switched off
    // (its I/O area stays), CLI, BASIC's cold start.
    folder.write("io-boots-basic.crt",
                 finalCartridgeIII({0x4C, 0x20, 0xDE}, {0x20, 0x84, 0xFF, 0x20, 0x87, 0xFF, 0x20, 0x8A, 0xFF, 0x20, 0x81,
                                                        0xFF, 0xA9, 0xF0, 0x8D, 0xFF, 0xDF, 0x58, 0x6C, 0x00, 0xA0}));
    const RomSet roms = freeRoms();
    // One runner for each distinct line. The programs all go by the name hang.prg, so rows without
    // options share a machine, and a row's pokes must not outlast its run.
    std::map<std::string, std::unique_ptr<ProgramRunner>> runners;
    for (const HangCase& c : hangCases()) {
        // A failed check shows the row's name and the rule it stands for.
        SCOPED_TRACE(std::string(c.name) + ": " + c.why);
        std::string error;
        // A cartridge alone boots from power-on within its budget.
        const std::string run = c.program != nullptr ? "hang.prg," + std::to_string(kBudget) : "./,3000000";
        // Gives "hang.prg,1000000,expect:timeout" for a row without options and
        // "./,3000000,mountcrt:loops.crt,expect:timeout" for a cartridge alone. The extra comma is
        // added only with options, so that no empty option is listed.
        const std::string line = run + "," + c.options + (*c.options != '\0' ? "," : "") + "expect:timeout\n";
        const auto runs = RunList::parse(line, error);
        // The list is dereferenced next, so a line that does not parse ends the whole test here,
        // later rows included.
        ASSERT_TRUE(runs) << error;
        const ListedRun& listed = runs->front();
        ASSERT_TRUE(listed.settings.expectTimeout);
        // A reference into the map: a new line gets an empty pointer, and the runner made below is
        // stored in the map through it.
        std::unique_ptr<ProgramRunner>& runner = runners[line];
        if (!runner) runner = std::make_unique<ProgramRunner>(roms, listed.settings, folder.path);
        // A new one for each row, so no hook is carried over from the row before. The run gets a
        // pointer to it, so it must live until the run returns.
        MachineChange change;
        change.atStart = c.atStart;
        change.late = c.late;
        change.atLastFrame = c.atLastFrame;
        // Must come before the run: without the watch a run with no report cannot pass, as the
        // next test shows.
        runner->watchForHang();
        RunOutcome outcome = c.program != nullptr
                                 ? runner->run(assembledProgram(c.program), listed.budget, false, &change)
                                 : runner->runAlone(listed.budget, false, &change);
        // Turns the plain outcome into the verdict for a run listed to hang. It changes both
        // status and detail, so the checks come after it.
        outcome.expectNoReport();
        EXPECT_EQ(outcome.status, c.verdict) << outcome.detail;
        // The beginning and one later part are compared instead of the whole text, as the figures
        // between them depend on the timing of the run.
        EXPECT_TRUE(outcome.detail.starts_with(c.detail)) << outcome.detail;
        EXPECT_NE(outcome.detail.find(c.holds), std::string::npos) << outcome.detail;
        // The run's line opens with the verdict's word and carries the detail.
        EXPECT_EQ(ConformanceReport::lineFor(listed, outcome, ""),
                  std::string(c.line) + " " + listed.name() + " (" + outcome.detail + ")");
    }
}

// The same program that passes as the first row of the table, here without watchForHang(): the
// verdict falls back to a timeout instead of taking the silence for a hang of the program's own.
TEST(HangVerdict, OnlyAWatchedRunCanShowItsHang) {
    ProgramRunner runner(freeRoms(), RunList::settingsFor("expect:timeout"));
    RunOutcome unwatched = runner.run(assembledProgram("endless"), kBudget, false);
    unwatched.expectNoReport();
    EXPECT_EQ(unwatched.status, Status::Timeout);
    // The whole detail is fixed here, since it holds no figures.
    EXPECT_EQ(unwatched.detail, "the budget ended with no report, but the run was not watched for its hang");
    // A run that could not be done stays an error.
    RunOutcome broken;
    // The status is left as a new outcome has it, which is Error; expectNoReport() must not turn a
    // run that never took place into a pass or a timeout.
    broken.detail = "cannot read the program";
    broken.expectNoReport();
    EXPECT_EQ(broken.status, Status::Error);
}

}  // namespace
