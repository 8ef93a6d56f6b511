// The runner's test KERNAL, measured on the whole machine: it boots to READY like the free KERNAL,
// its entries take the original's cycles from the vector fetch to the handler (counted against the
// same interrupt through a RAM vector), its exit gives the registers back, its screen clear does what
// the programs calling $E536 need, and the free KERNAL's own interrupt still runs behind it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "conformance/ProgramRunner.h"
#include "conformance/RomSet.h"
#include "conformance/RunList.h"

namespace {

ProgramImage program(const std::string& name) {
    std::ifstream file(std::string(BRINVALE_ASM_DIR) + "/" + name + ".prg", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::string error;
    const std::optional<ProgramImage> image = ProgramImage::fromPrg(bytes, error);
    EXPECT_TRUE(image) << name << ": " << error;
    return image.value_or(ProgramImage{});
}

RomSet roms(bool testKernal) {
    std::string error;
    std::optional<RomSet> set = RomSet::inFolder(std::string(BRINVALE_TESTDATA_DIR) + "/roms-free", error);
    EXPECT_TRUE(set) << error;
    if (set && testKernal) set->kernal = BRINVALE_TEST_KERNAL;
    return set.value_or(RomSet{});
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
        const RunOutcome outcome = runner.run(program(c.program), 3'000'000, true);
        ASSERT_NE(outcome.status, RunOutcome::Status::Timeout) << c.program << "\n" << outcome.screen;
        ASSERT_NE(outcome.status, RunOutcome::Status::Error) << c.program << ": " << outcome.detail;
        EXPECT_EQ(outcome.value, c.report) << c.program;
    }
}

TEST(TestKernal, TheFreeKernalsEntriesAreWhatItReplaces) {
    // The same measurements on the free KERNAL: its IRQ entry clears decimal mode and tests $0315
    // (7 cycles more), its NMI entry saves A to test $0319 (15 more).
    const Measure cases[] = {{"kernal-irq", 36}, {"kernal-nmi", 22}};
    ProgramRunner runner(roms(false), RunList::settingsFor(""));
    for (const Measure& c : cases) {
        const RunOutcome outcome = runner.run(program(c.program), 3'000'000, true);
        EXPECT_EQ(outcome.value, c.report) << c.program << "\n" << outcome.screen;
    }
}

}  // namespace

namespace {

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(TestBasic, IsTheFreeBasicWithTheOriginalsSignatureOnly) {
    // Cartridge tests find the BASIC ROM at $A000 by the eight bytes at $A004; every other byte stays
    // the free BASIC's, and the machine boots to READY with it.
    const std::vector<uint8_t> free = fileBytes(std::string(BRINVALE_TESTDATA_DIR) + "/roms-free/basic_generic.rom");
    const std::vector<uint8_t> test = fileBytes(BRINVALE_TEST_BASIC);
    ASSERT_EQ(free.size(), 8192u);
    ASSERT_EQ(test.size(), free.size());
    EXPECT_EQ(std::string(test.begin() + 4, test.begin() + 12), "CBMBASIC");
    for (size_t i = 0; i < test.size(); ++i) {
        if (i < 4 || i >= 12) {
            ASSERT_EQ(test[i], free[i]) << "at $" << std::hex << 0xA000 + i;
        }
    }
    RomSet set = roms(true);
    set.basic = BRINVALE_TEST_BASIC;
    ProgramRunner runner(set, RunList::settingsFor("vicii-pal"));
    EXPECT_TRUE(runner.boot());
}
