// The runner's test KERNAL, measured on the whole machine: it boots to READY like the free KERNAL,
// its entries take the original's cycles from the vector fetch to the handler (counted against the
// same interrupt through a RAM vector), its exit gives the registers back, its screen clear does what
// the programs calling $E536 need, and the free KERNAL's own interrupt still runs behind it. Its entries
// inside free routines (a screen line's start, the serial OPEN and CLOSE) do what drive test programs
// need of them. The test BASIC differs from the free one only where it says, and its floating point
// entries compute, convert and print as the original's are documented to.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "conformance/AssembledProgram.h"
#include "conformance/FreeRoms.h"
#include "conformance/ProgramRunner.h"
#include "conformance/RomSet.h"
#include "conformance/RunList.h"
#include "tests/support/TestData.h"

namespace {

RomSet roms(bool testKernal) {
    RomSet set = freeRoms();
    if (testKernal) set.kernal = BRINVALE_TEST_KERNAL;
    return set;
}

struct Measure {
    const char* program;
    uint8_t report;  // what the program writes to $D7FF
};

TEST(TestKernal, EntriesTakeTheOriginalsCycles) {
    const Measure cases[] = {
        // PHA, TXA, PHA, TYA, PHA, TSX, LDA $0104,X, AND #$10, BEQ (taken), JMP ($0314).
        {"kernal-irq", 29},
        // The same with the BEQ not taken, then JMP ($0316).
        {"kernal-brk", 28},
        // SEI, JMP ($0318).
        {"kernal-nmi", 7},
        // PLA, TAY, PLA, TAX, PLA, RTI, with A, X and Y as the entry pushed them.
        {"kernal-exit", 22},
        {"kernal-clear", 0},
        {"kernal-jiffy", 0},
    };
    ProgramRunner runner(roms(true), RunList::settingsFor(""));
    for (const Measure& c : cases) {
        const RunOutcome outcome = runner.run(assembledProgram(c.program), 3'000'000, true);
        ASSERT_NE(outcome.status, RunOutcome::Status::Timeout) << c.program << "\n" << outcome.screen;
        ASSERT_NE(outcome.status, RunOutcome::Status::Error) << c.program << ": " << outcome.detail;
        EXPECT_EQ(outcome.value, c.report) << c.program;
    }
}

TEST(TestKernal, EntriesInsideFreeRoutinesDoWhatTheyAreDocumentedToDo) {
    // A screen line's start, and the bus calls of the serial OPEN and CLOSE (recorded through a RAM
    // copy of the KERNAL), for a name, none, no secondary address and a device that does not answer.
    ProgramRunner runner(roms(true), RunList::settingsFor(""));
    const RunOutcome outcome = runner.run(assembledProgram("kernal-entries"), 3'000'000, true);
    ASSERT_EQ(outcome.status, RunOutcome::Status::Pass) << "check " << int(outcome.value) << "\n" << outcome.screen;
}

TEST(TestKernal, ScrollMovesTheScreenUpAndKeepsTheCursorRowOnIt) {
    // The screen and colour RAM up a line (two when line 0 goes on from the line that left), the
    // bottom line blank in the cursor's colour, the cursor row up with its text but never off the
    // screen; then a drive test program's way: scroll under a cursor on row 0 and print past column
    // 39, thirty times. The free KERNAL's scroll took row 0 to $FF, and its line insert then moved 255
    // lines, over the I/O area.
    ProgramRunner runner(roms(true), RunList::settingsFor(""));
    const RunOutcome outcome = runner.run(assembledProgram("kernal-scroll"), 3'000'000, true);
    ASSERT_EQ(outcome.status, RunOutcome::Status::Pass) << "check " << int(outcome.value) << "\n" << outcome.screen;
}

TEST(TestKernal, UnlistenGivesTheBusBackWithThePortInA) {
    // The serial bus's UNLISTEN ends with ATN, then CLK and DATA released, as the free KERNAL's does
    // not (it keeps CLK pulled, as after a SECOND that leaves the computer talking): drive code that
    // waits for the drive to pull CLK after UNLISTEN saw the computer's own. The release goes
    // through the port, so A holds its value. With the drive on the bus and with no device.
    RomSet set = roms(true);
    set.drive = BRINVALE_TEST_DOS;
    RunSettings settings = RunList::settingsFor("");
    settings.drive = true;
    ProgramRunner runner(set, settings);
    const RunOutcome outcome = runner.run(assembledProgram("kernal-unlisten"), 3'000'000, true);
    ASSERT_EQ(outcome.status, RunOutcome::Status::Pass) << "check " << int(outcome.value) << "\n" << outcome.screen;
}

TEST(TestKernal, TheFreeKernalsEntriesAreWhatItReplaces) {
    // The same measurements on the free KERNAL: its IRQ entry clears decimal mode and tests $0315
    // (7 cycles more), its NMI entry saves A to test $0319 (15 more).
    const Measure cases[] = {{"kernal-irq", 36}, {"kernal-nmi", 22}};
    ProgramRunner runner(roms(false), RunList::settingsFor(""));
    for (const Measure& c : cases) {
        const RunOutcome outcome = runner.run(assembledProgram(c.program), 3'000'000, true);
        EXPECT_EQ(outcome.value, c.report) << c.program << "\n" << outcome.screen;
    }
}

}  // namespace

namespace {

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

RomSet testRoms() {
    RomSet set = roms(true);
    set.basic = BRINVALE_TEST_BASIC;
    return set;
}

// A byte range of the test BASIC that is not the free BASIC's, and why.
struct Change {
    uint16_t first;
    uint16_t last;
    const char* why;
};

}  // namespace

TEST(TestBasic, DiffersFromTheFreeBasicOnlyWhereItSays) {
    // Cartridge tests find the BASIC ROM at $A000 by the eight bytes at $A004; drive test programs call
    // floating point routines by address and use a few statements the free BASIC lacks. Everything else stays the free BASIC's, and the machine boots
    // to READY with it.
    const Change changes[] = {
        {0xA004, 0xA00B, "the original's signature"},
        {0xA00C, 0xA14E, "the zero fill: arithmetic, conversions, the print, a moved routine"},
        {0xA1B1, 0xA1C7, "the free divide's helpers: FOUT's comparison"},
        {0xA3A5, 0xA3D5, "the free multiply's helper: FOUT's /10"},
        {0xA81F, 0xA884, "the free subtraction: FOUT's digits"},
        {0xA9C5, 0xAABE, "the free multiply: the multiply, the divide's loop, FOUT's x10; the $AABC entry"},
        {0xAF7E, 0xAF89, "the $AF7E and $AF87 entries, the instruction moved from $B7F8"},
        {0xB395, 0xB3A1, "the $B395 entry over the moved speed switch, FOUT's constants"},
        {0xB449, 0xB48B, "the free divide's loop: FOUT's exponent"},
        {0xB6F7, 0xB794, "the free add's alignment: FOUT"},
        {0xB7F7, 0xB7F9, "the $B7F7 entry"},
        {0xB849, 0xB85B, "the $B849, $B850 and $B853 entries, the moved prompt"},
        {0xB862, 0xB8BB, "0.5, the $B867 entry and the add over the free add"},
        {0xBA28, 0xBA2D, "the $BA28 and $BA2B entries"},
        {0xBA8C, 0xBA8E, "the $BA8C entry"},
        {0xBAE2, 0xBB08, "the free x10 and /10: the moved speed switch and the routine from $BC3D"},
        {0xBB0F, 0xBB64, "the $BB0F entry and the divide over the free divide"},
        {0xBBA2, 0xBBA4, "the $BBA2 entry"},
        {0xBC0C, 0xBC0E, "the $BC0C entry"},
        {0xBC3C, 0xBC43, "the $BC3C entry, the moved digit table"},
        {0xBC9B, 0xBCCB, "the $BC9B entry and the loads over the free load"},
        {0xBDDD, 0xBDDF, "the $BDDD entry"},
        {0xBF11, 0xBF51, "FAC to integers over the free divide's constant and shift"},
        {0xA415, 0xA415, "relations are no operators in expressions"},
        {0xA427, 0xA452, "the free two-token relations: an operand's variable or number"},
        {0xADE0, 0xADEA, "an operand that is a variable or a number"},
        {0xBBA7, 0xBBCF, "IF's end after the test KERNAL's IF: GOTO, THEN and a line or a statement"},
        {0xBD80, 0xBDC7, "the statement table: INPUT#, IF, OPEN and CLOSE, the others straight to $BDF0"},
        {0xBDE0, 0xBDEF, "the not-implemented NOPs: a comma and a byte"},
        {0xBF7F, 0xBFB3, "PRINT of strings and numbers"},
        {0xBFEE, 0xBFF2, "the extra statements' table: the moved speed switch"},
    };
    // Instructions whose operand now points at moved code (the pair at $ABC5 is LDA #, LDY #).
    const uint16_t retargeted[] = {0xA1F9, 0xA298, 0xA49A, 0xA57D, 0xA74A, 0xA79B, 0xA8E0, 0xB1B1,
                                   0xB3D7, 0xB48C, 0xB9C1, 0xBA2F, 0xBE2A, 0xBBC7, 0xB437, 0xBC01,
                                   0xAE07, 0xBF78, 0xABC5, 0xABC7, 0xBE9E};
    const std::vector<uint8_t> free = fileBytes(TestData::path("roms-free/basic_generic.rom"));
    const std::vector<uint8_t> test = fileBytes(BRINVALE_TEST_BASIC);
    ASSERT_EQ(free.size(), 8192u);
    ASSERT_EQ(test.size(), free.size());
    EXPECT_EQ(std::string(test.begin() + 4, test.begin() + 12), "CBMBASIC");
    const auto differs = [&](uint16_t address) { return test[address - 0xA000] != free[address - 0xA000]; };
    for (const Change& change : changes) {
        bool any = false;
        for (uint32_t a = change.first; a <= change.last; ++a) any = any || differs(static_cast<uint16_t>(a));
        EXPECT_TRUE(any) << change.why << ": the same as the free BASIC";
    }
    for (uint32_t a = 0xA000; a <= 0xBFFF; ++a) {
        if (!differs(static_cast<uint16_t>(a))) continue;
        bool listed = false;
        for (const Change& change : changes) listed = listed || (a >= change.first && a <= change.last);
        for (const uint16_t at : retargeted) listed = listed || a == at + 1u || a == at + 2u;
        EXPECT_TRUE(listed) << "$" << std::hex << a << " differs from the free BASIC";
    }
    ProgramRunner runner(testRoms(), RunList::settingsFor("vicii-pal"));
    EXPECT_TRUE(runner.boot());
}

TEST(TestBasic, FloatingPointEntriesComputeConvertAndPrint) {
    // Integers to FAC, the loads, add, subtract, multiply, divide, + 0.5, FAC to integers, FOUT's text
    // for a table of numbers and the print, each against the number's own 5-byte form or BASIC's text.
    ProgramRunner runner(testRoms(), RunList::settingsFor(""));
    const RunOutcome outcome = runner.run(assembledProgram("basic-float"), 5'000'000, true);
    ASSERT_EQ(outcome.status, RunOutcome::Status::Pass) << "check " << int(outcome.value) << "\n" << outcome.screen;
}

TEST(TestBasic, WhatTheEntriesRefuseEndsInTheFreeBasicsErrors) {
    const struct {
        uint8_t error;
        const char* message;
    } cases[] = {
        {0, "?DIVISION BY ZERO ERROR"},
        {1, "?ILLEGAL QUANTITY ERROR"},
        {2, "?ILLEGAL QUANTITY ERROR"},
        {3, "?OVERFLOW ERROR"},
    };
    ProgramRunner runner(testRoms(), RunList::settingsFor(""));
    for (const auto& c : cases) {
        ProgramImage image = assembledProgram("basic-float-error");
        image.bytes.at(0x0813 - image.load) = c.error;
        const RunOutcome outcome = runner.run(image, 1'000'000, true);
        EXPECT_EQ(outcome.status, RunOutcome::Status::Timeout) << int(c.error);
        EXPECT_NE(outcome.screen.find(c.message), std::string::npos) << int(c.error) << "\n" << outcome.screen;
    }
}

TEST(TestBasic, StatementsOfDriveProgramsReadTheErrorChannelAndCompare) {
    // OPEN 1,8,15: INPUT#1,A,B$,C,D: CLOSE 1, printed with ";" between; then numbers with fractions,
    // and IF with every relation (RIGHT when each went as it should). The drive is empty: its error
    // channel holds the power-on message. The program ends at READY.
    RomSet set = testRoms();
    set.drive = BRINVALE_TEST_DOS;
    RunSettings settings = RunList::settingsFor("");
    settings.drive = true;
    ProgramRunner runner(set, settings);
    const RunOutcome outcome = runner.run(assembledProgram("basic-statements"), 5'000'000, true);
    ASSERT_EQ(outcome.status, RunOutcome::Status::Timeout) << int(outcome.value) << "\n" << outcome.screen;
    for (const char* line : {" 73 ,BRINVALE TEST DOS 1541, 0 , 0", " 12.5  .25  .5  1000000 !", "RIGHT"}) {
        EXPECT_NE(outcome.screen.find(line), std::string::npos) << line << "\n" << outcome.screen;
    }
}
