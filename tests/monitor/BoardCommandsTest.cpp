// The tape, pla and cia commands: each prints its chip's own text, chosen by the words.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "board/Cassette.h"
#include "board/PLA.h"
#include "monitor/MLMonitor.h"
#include "support/TextLines.h"
#include "tests/monitor/MonitorTestSupport.h"
#include "tests/support/TestData.h"

namespace {

std::string tapePath() { return TestData::path("media/testtape-c64-pal-normal.tap"); }

// The pulses of a version-1 TAP file: every non-zero byte is one, and a zero byte with the three
// after it is a long one unless its count is zero.
uint64_t countTapPulses(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    uint64_t pulses = 0;
    // The pulse data starts after the 20-byte TAP header. Entries are one or four bytes long, so
    // the body advances i itself; a file that is shorter or cannot be opened gives 0.
    for (size_t i = 20; i < bytes.size();) {
        if (bytes[i] != 0) {
            ++pulses;
            ++i;
            continue;
        }
        // A zero byte without three more bytes behind it ends the count, since the reads below
        // would run past the end of the vector.
        if (i + 4 > bytes.size()) break;
        // The count is little-endian: 00 10 27 00 gives $002710, or 10000, and the comparison adds
        // 1 for it, while 00 00 00 00 adds 0.
        pulses += (bytes[i + 1] | bytes[i + 2] << 8 | bytes[i + 3] << 16) != 0;
        i += 4;
    }
    return pulses;
}

TEST(TapeCommand, ShowsTheMountedTapesPosition) {
    MonitorMachine m;
    EXPECT_EQ(m.run("tape"), "No tape image loaded.\n");
    ASSERT_TRUE(m.parts().cassette->loadTape(tapePath(), VideoMode::PAL));
    const std::string text = m.run("tape 2");
    const auto l = textLines(text);
    // Four state lines and the two pulses asked for. It is an ASSERT because the lines are indexed
    // below.
    ASSERT_EQ(l.size(), 6u) << text;
    EXPECT_EQ(l[0], "Tape version: 1");
    // The total is counted from the file itself, so the loader's count is checked against a second
    // reading. The index is 0 because the machine has not run since the load.
    EXPECT_EQ(l[1], "Current pulse index: 0 / " + std::to_string(countTapPulses(tapePath())));
    EXPECT_EQ(l[3], "Current level: High");
    // TAP stores a short pulse as its length divided by eight, so 376 cycles is a byte of 47.
    EXPECT_EQ(l[4], " +0: 376 cycles");
    EXPECT_EQ(textLines(m.run("tape")).size(), 4u + 8u) << "eight pulses by default";
    EXPECT_EQ(textLines(m.run("tape 256")).size(), 4u + 256u);
    EXPECT_EQ(m.run("tape 16abc"), "Invalid count: 16abc\nUsage: tape [count]\n") << "not the 16 it begins with";
}

TEST(TapeCommand, RefusedCounts) {
    MonitorMachine m;
    const std::string help = m.monitor().findCommand("tape")->help();
    // Counts from 1 to 256 are taken. 0 and 257 are numbers and get a range message, while -5 and
    // 99999999999 get the same answer as a word that is no number.
    expectOutputs(m, {
        {"tape 0", "Invalid count. Count must be greater than 0.\n"},
        {"tape 257", "Invalid count. Maximum supported count is 256.\n"},
        {"tape x", "Invalid count: x\nUsage: tape [count]\n"},
        {"tape -5", "Invalid count: -5\nUsage: tape [count]\n"},
        {"tape 99999999999", "Invalid count: 99999999999\nUsage: tape [count]\n"},
        {"tape ?", help},
    });
    m.monitor().backend = nullptr;
    EXPECT_EQ(m.run("tape ?"), help) << "help needs no back end";
    EXPECT_EQ(m.run("tape"), "Monitor backend is not attached.\n");
}

TEST(PLACommand, BankingFollowsTheProcessorPort) {
    MonitorMachine m;
    ASSERT_GT(m.machine.bootToReady(), 0);  // the KERNAL makes the port's banking lines outputs
    struct Case {
        const char* poke;
        const char* index;
        std::vector<std::string> map;
    };
    // The low three port bits are the low bits of the index: $37 ends in 111, $35 in 101 and $33
    // in 011. Added to the 24 that GAME and EXROM give without a cartridge, they make 31, 29 and
    // 27. With $33 the bit that selects I/O is clear, so the character ROM shows at $D000.
    const Case cases[] = {
        {"e 1 $37", "  PLA Mode Index: 31", {"  $A000-$BFFF -> BASIC ROM", "  $D000-$DFFF -> I/O", "  $E000-$FFFF -> KERNAL ROM"}},
        {"e 1 $35", "  PLA Mode Index: 29", {"  $A000-$BFFF -> RAM", "  $D000-$DFFF -> I/O", "  $E000-$FFFF -> RAM"}},
        {"e 1 $33", "  PLA Mode Index: 27", {"  $D000-$DFFF -> Char ROM"}},
    };
    for (const auto& c : cases) {
        m.run(c.poke);
        const std::string text = m.run("pla");
        // With position 0, rfind can match only at the start, so this is a prefix test.
        EXPECT_EQ(text.rfind("PLA State:\n", 0), 0u);
        EXPECT_TRUE(hasLine(text, c.index)) << text;
        for (const auto& line : c.map) EXPECT_TRUE(hasLine(text, line)) << c.poke << ": " << line;
        EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << "the state text and one more line end";
    }
}

TEST(PLACommand, DecodesOneAddress) {
    MonitorMachine m;
    ASSERT_GT(m.machine.bootToReady(), 0);
    m.run("e 1 $37");
    const std::string help = m.monitor().findCommand("pla")->help();
    // The command's answer is the chip's text and one line end. The check after it pins how that
    // text begins, so the rows below do not merely compare the chip with itself.
    const std::string basic = m.parts().pla->describeAddress(0xA000) + "\n";
    EXPECT_EQ(basic.rfind("$A000 -> BASIC ROM", 0), 0u) << basic;
    // A bare word with a hexadecimal letter is read as hexadecimal and a bare row of digits as
    // decimal: 40960 is 10 * 4096, which is $A000.
    expectOutputs(m, {
        {"pla a000", basic},
        {"pla 40960", basic},
        {"pla $A000", basic},
        {"pla $zz", "Invalid address: $zz\n"},
        {"pla $1000 $2000", "Usage:\n" + help + "\n"},
        {"pla ?", "Usage:\n" + help + "\n"},
    });
    m.monitor().backend->pla = nullptr;
    EXPECT_EQ(m.run("pla"), "PLA not attached\n\n");
    EXPECT_EQ(m.run("pla 0"), "PLA not attached\n\n");
}

TEST(CIACommand, SectionsComeFromTheChips) {
    MonitorMachine m;
    CIA1& cia1 = *m.parts().cia1;
    CIA2& cia2 = *m.parts().cia2;
    // The expected texts are fetched before the first command runs, so a report that changed its
    // chip could upset later rows. The command has its own words: regs asks the chip for all,
    // ports for port and timers for timer.
    expectOutputs(m, {
        {"cia 1 all", cia1.describe("all")},
        {"cia 1 regs", cia1.describe("all")},
        {"cia 1 ports", cia1.describe("port")},
        {"cia 1 timers", cia1.describe("timer")},
        {"cia 1 tod", cia1.describe("tod")},
        {"cia 1 icr", cia1.describe("icr")},
        {"cia 1 serial", cia1.describe("serial")},
        {"cia 1 mode", cia1.describe("mode")},
        {"cia 1x all", "Error: first argument must be 1 or 2: '1x' is not a decimal number\nTry: cia help\n"},
        {"cia 2 all", cia2.describe("all")},
        {"cia 2 vic", cia2.describe("vic")},
        {"cia 2 iec", cia2.describeIEC() + cia2.describe("iec")},
    });
    // $DC04 and $DC05 are the low and high bytes of CIA1's timer A. Writes go to the latch, which
    // keeps its value while the counter moves.
    m.run("e DC04 $25");
    m.run("e DC05 $40");
    const std::string timers = m.run("cia 1 timers");
    EXPECT_TRUE(hasLine(timers, "Timer A Latch Low          = $25")) << timers;
    EXPECT_TRUE(hasLine(timers, "Timer A Latch High         = $40")) << timers;
    m.run("irq cia1 $01");
    EXPECT_TRUE(hasLine(m.run("cia 1 icr"), "Interrupt Enable (IER)     = $01"));
}

TEST(CIACommand, RefusedWords) {
    MonitorMachine m;
    const std::string help = m.monitor().findCommand("cia")->help();
    EXPECT_EQ(textLines(help).size(), 35u);
    const std::string usage = "Usage: cia <1|2> <subcommand>\nTry: cia help\n";
    // The rows fix the order of the checks. Help as the second word wins even over chip 3, a lone
    // word other than help or ? gives the usage line, then the chip number is parsed and its range
    // checked, and the subcommand is looked up last.
    expectOutputs(m, {
        {"cia", usage},
        {"cia 1", usage},
        {"cia help", help},
        {"cia ?", help},
        {"cia h", usage},
        {"cia h all", "Error: first argument must be 1 or 2: 'h' is not a decimal number\nTry: cia help\n"},
        {"cia 99999999999 all", "Error: first argument must be 1 or 2: '99999999999' is too large\nTry: cia help\n"},
        {"cia 3 all", "Error: CIA must be 1 or 2\nTry: cia help\n"},
        {"cia 3 help", help},
        {"cia 2 mode", "Unknown CIA2 subcommand: mode\nTry: cia help\n"},
        {"cia 1 vic", "Unknown CIA1 subcommand: vic\nTry: cia help\n"},
        {"cia 1 iec", "Unknown CIA1 subcommand: iec\nTry: cia help\n"},
        {"cia 1 timer", "Unknown CIA1 subcommand: timer\nTry: cia help\n"},
    });
    // For CIA2, iec joins two texts and each reports the absent chip, hence the message twice.
    m.monitor().backend->cia2 = nullptr;
    EXPECT_EQ(m.run("cia 2 iec"), "CIA2 not attached\nCIA2 not attached\n");
    m.monitor().backend->cia1 = nullptr;
    EXPECT_EQ(m.run("cia 1 all"), "CIA1 not attached\n");
    // The backend goes last because the chip pointers above are reached through it.
    m.monitor().backend = nullptr;
    EXPECT_EQ(m.run("cia 1 all"), "Monitor backend is not attached.\n");
}

}  // namespace
