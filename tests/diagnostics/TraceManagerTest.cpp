/*
 * Checks the trace manager from its switches down to the text it produces. A line has to pass the
 * global switch and, for most emitters, a category bit and a detail bit; it then goes to a bounded
 * buffer and, when one is open, to a trace file. The tests take the gates first, then the masks
 * and status texts, then buffer and file handling, and finally run a table of emitters against
 * their exact lines. File contents are read back only after the manager has closed the file, by
 * opening another one, failing to open one, or being destroyed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "diagnostics/TraceManager.h"

namespace {

// The second number is printed in hexadecimal and the third in decimal, each padded to three
// digits: 0x37 becomes 037 and 8 becomes 008.
const TraceTimestamp sampleStamp{123456, 0x37, 8};
const std::string sampleStampText = "[123456 037.008]";

// Opens all three gates, so a test can then close a single one and blame any missing line on it.
void switchEverythingOn(TraceManager& tm) {
    tm.setEnabled(true);
    tm.setAllCategories(true);
    tm.setAllDetails(true);
}

}  // namespace

TEST(TraceManager, StartsWithEverythingOff) {
    TraceManager tm;
    EXPECT_FALSE(tm.isEnabled());
    EXPECT_EQ(tm.categoryMask, 0u);
    EXPECT_EQ(tm.detailMask, 0u);
    EXPECT_EQ(tm.cpu, nullptr);
    EXPECT_FALSE(tm.log().isFileOpen());
    EXPECT_EQ(tm.bufferedLineCount(), 0u);
    // The default limit is compared through the constant, so changing its value does not break
    // this test.
    EXPECT_EQ(tm.log().bufferLimit(), TraceManager::defaultBufferLimit);
}

TEST(TraceManager, PredicatesNeedSwitchCategoryAndDetail) {
    TraceManager tm;
    tm.setAllCategories(true);
    tm.setAllDetails(true);
    // Both masks are full at this point, so only the global switch can make these predicates
    // false.
    EXPECT_FALSE(tm.isCpuEnabled(TraceDetail::CpuExec)) << "global switch off";
    EXPECT_FALSE(tm.isCiaEnabled(1, TraceDetail::CiaIrq));

    tm.setEnabled(true);
    // Writing the mask directly leaves CpuIrq as the sole detail, where setDetail would have kept
    // the other bits.
    tm.detailMask = traceBit(TraceDetail::CpuIrq);
    EXPECT_FALSE(tm.isCpuEnabled(TraceDetail::CpuExec));
    // A request for several details passes when at least one of them is set: CpuExec is off here,
    // but CpuIrq is on.
    EXPECT_TRUE(tm.isCpuEnabled(traceBits(TraceDetail::CpuExec, TraceDetail::CpuIrq)));
    EXPECT_TRUE(tm.isCpuEnabled(TraceDetail::CpuIrq));

    tm.setAllDetails(true);
    // The detail bits are all back on, so the false result comes from the missing category alone.
    tm.setCategory(TraceCategory::Cpu, false);
    EXPECT_FALSE(tm.isCpuEnabled(TraceDetail::CpuIrq));

    // Pairs a category with the predicate that should depend on it, so that one loop can check
    // them all in both directions.
    struct Case {
        TraceCategory category;
        std::function<bool(const TraceManager&)> predicate;
    };
    const std::vector<Case> cases = {
        {TraceCategory::Vic, [](const TraceManager& t) { return t.isVicEnabled(TraceDetail::VicReg); }},
        {TraceCategory::Pla, [](const TraceManager& t) { return t.isPlaEnabled(TraceDetail::PlaMode); }},
        {TraceCategory::Mem, [](const TraceManager& t) { return t.isMemEnabled(TraceDetail::MemIo); }},
        {TraceCategory::Cart, [](const TraceManager& t) { return t.isCartEnabled(TraceDetail::CartBank); }},
        {TraceCategory::Cia1, [](const TraceManager& t) { return t.isCiaEnabled(1, TraceDetail::CiaIrq); }},
        {TraceCategory::Cia2, [](const TraceManager& t) { return t.isCiaEnabled(2, TraceDetail::CiaIrq); }},
    };
    for (const auto& c : cases) {
        // Details are still all on from above. With only its own category set the predicate must
        // hold, and with the other seven set it must not, so a predicate testing the wrong
        // category fails on both counts.
        tm.categoryMask = traceBit(c.category);
        EXPECT_TRUE(c.predicate(tm)) << traceBit(c.category);
        tm.categoryMask = 0xFF & ~traceBit(c.category);
        EXPECT_FALSE(c.predicate(tm)) << traceBit(c.category);
    }
    tm.setAllCategories(true);
    // Only CIA 1 and 2 have a category. Other numbers are refused even with every switch on and
    // every detail bit requested.
    EXPECT_FALSE(tm.isCiaEnabled(0, traceBits(TraceDetail::CiaIrq, TraceDetail::CiaTimer)));
    EXPECT_FALSE(tm.isCiaEnabled(3, ~uint64_t{0}));
}

TEST(TraceManager, AddressRangesAreInclusiveAndIgnoreTheSwitches) {
    TraceManager tm;
    // An empty range list traces no address; it does not stand for the whole address space.
    EXPECT_FALSE(tm.isAddressTraced(0x0000));
    // Equal bounds make a range of one address: $D012 matches, while its neighbours $D011 and
    // $D013 do not.
    tm.addMemoryRange(0xD012, 0xD012);
    // This range ends at the highest 16-bit address, where a comparison against an upper bound
    // plus one, kept in 16 bits, would wrap to 0.
    tm.addMemoryRange(0xFF00, 0xFFFF);
    EXPECT_TRUE(tm.isAddressTraced(0xD012));
    EXPECT_FALSE(tm.isAddressTraced(0xD011));
    EXPECT_FALSE(tm.isAddressTraced(0xD013));
    EXPECT_TRUE(tm.isAddressTraced(0xFFFF));
    EXPECT_TRUE(tm.isAddressTraced(0xFF00));
    tm.clearMemoryRanges();
    EXPECT_FALSE(tm.isAddressTraced(0xD012));
}

TEST(TraceManager, GroupSettersCoverTheirBitsOnly) {
    struct Case {
        const char* name;
        std::function<void(TraceManager&, bool)> set;
        uint64_t bits;
    };
    // The groups occupy adjacent, non-overlapping bits: CPU 0 to 7, VIC 8 to 14, CIA 15 to 18, PLA
    // 19 to 21, memory 22 to 25 and cartridge 26 to 29. Together they are the 30 bits of
    // 0x3FFFFFFF, so a new detail changes its group's value here and the one for "all".
    const std::vector<Case> cases = {
        {"cpu", [](TraceManager& t, bool on) { t.setCpuDetails(on); }, 0x000000FF},
        {"vic", [](TraceManager& t, bool on) { t.setVicDetails(on); }, 0x00007F00},
        {"cia", [](TraceManager& t, bool on) { t.setCiaDetails(on); }, 0x00078000},
        {"pla", [](TraceManager& t, bool on) { t.setPlaDetails(on); }, 0x00380000},
        {"mem", [](TraceManager& t, bool on) { t.setMemDetails(on); }, 0x03C00000},
        {"cart", [](TraceManager& t, bool on) { t.setCartDetails(on); }, 0x3C000000},
        {"all", [](TraceManager& t, bool on) { t.setAllDetails(on); }, 0x3FFFFFFF},
    };
    for (const auto& c : cases) {
        TraceManager tm;
        c.set(tm, true);
        EXPECT_EQ(tm.detailMask, c.bits) << c.name;
        // Detail setters leave the categories alone, so turning on details does not by itself let
        // a gated line through.
        EXPECT_EQ(tm.categoryMask, 0u) << c.name;
        // Clearing starts from all 64 bits set, which shows that bits of other groups, and those
        // above bit 29, survive. For the CPU group the result is 0xFFFFFFFFFFFFFF00.
        tm.detailMask = ~uint64_t{0};
        c.set(tm, false);
        EXPECT_EQ(tm.detailMask, ~c.bits) << c.name;
    }
    TraceManager tm;
    tm.categoryMask = 0x100;  // a bit outside the table survives
    // The eight known categories are ORed in, so 0x100 becomes 0x1FF, and switching them off
    // removes just those eight again.
    tm.setAllCategories(true);
    EXPECT_EQ(tm.categoryMask, 0x1FFu);
    tm.setAllCategories(false);
    EXPECT_EQ(tm.categoryMask, 0x100u);
}

TEST(TraceManager, StampText) {
    struct Case {
        TraceTimestamp stamp;
        const char* text;
    };
    // The widths are minimums, so larger values are not cut: 0x1FFF takes four digits and so does
    // 1234. The first number of the last case is 2^32 + 5, which would print as 5 if it passed
    // through 32 bits.
    const std::vector<Case> cases = {
        {{123456, 0x37, 8}, "[123456 037.008]"},
        {{0, 0, 0}, "[0 000.000]"},
        {{1, 0x137, 496}, "[1 137.496]"},
        {{0, 5, 0}, "[0 005.000]"},
        {{4294967301ull, 0x1FFF, 1234}, "[4294967301 1FFF.1234]"},
    };
    // The manager is left switched off, since formatting a stamp does not depend on any gate.
    TraceManager tm;
    for (const auto& c : cases) {
        EXPECT_EQ(tm.formatStamp(c.stamp), c.text);
    }
}

TEST(TraceManager, StatusTexts) {
    TraceManager tm;
    EXPECT_EQ(tm.describeStatus(),
              "Trace OFF  mask=0x00000000\n"
              "CPU=off, VIC=off, CIA1=off, CIA2=off, PLA=off, SID=off, CART=off, MEM=off");
    tm.setEnabled(true);
    // setCategory also accepts a raw mask, so two categories can be switched in one call. Their
    // bits together give the 0x00000088 in the text.
    tm.setCategory(traceBit(TraceCategory::Cia2) | traceBit(TraceCategory::Mem), true);
    EXPECT_EQ(tm.describeStatus(),
              "Trace ON  mask=0x00000088\n"
              "CPU=off, VIC=off, CIA1=off, CIA2=on, PLA=off, SID=off, CART=off, MEM=on");

    // The whole text is compared, line breaks included: the CPU and memory lines end with a break
    // of their own, which leaves a blank line before the next group.
    EXPECT_EQ(tm.describeDetails(),
              "Details mask=0x0000000000000000\n"
              "\nCartridge: bank=off, ctrl=off, line=off, mem=off"
              "\nCIA: timer=off, irq=off, cnt=off, iec=off"
              "\nCPU: exec=off, irq=off, nmi=off, stack=off, branch=off, flags=off, ba=off, jam=off\n"
              "\nMemory:  cpu=off,  io=off,  cart=off,  port=off\n"
              "\nPLA: mode=off, port=off, resolve=off"
              "\nVIC: raster=off, irq=off, reg=off, badline=off, sprite=off, bus=off, event=off");
    tm.setAllDetails(true);
    EXPECT_EQ(tm.describeDetails(),
              "Details mask=0x000000003FFFFFFF\n"
              "\nCartridge: bank=on, ctrl=on, line=on, mem=on"
              "\nCIA: timer=on, irq=on, cnt=on, iec=on"
              "\nCPU: exec=on, irq=on, nmi=on, stack=on, branch=on, flags=on, ba=on, jam=on\n"
              "\nMemory:  cpu=on,  io=on,  cart=on,  port=on\n"
              "\nPLA: mode=on, port=on, resolve=on"
              "\nVIC: raster=on, irq=on, reg=on, badline=on, sprite=on, bus=on, event=on");
    tm.setAllDetails(false);
    // With all details equal, two swapped labels would go unnoticed. Here single bits are set, and
    // each search text below includes a neighbour that is off, which ties the label to its bit.
    tm.setDetail(traceBits(TraceDetail::CartMem, TraceDetail::CpuFlags, TraceDetail::MemCpu,
                           TraceDetail::VicEvent),
                 true);
    const std::string details = tm.describeDetails();
    EXPECT_NE(details.find("line=off, mem=on\n"), std::string::npos);
    EXPECT_NE(details.find("flags=on, ba=off"), std::string::npos);
    EXPECT_NE(details.find("Memory:  cpu=on,  io=off"), std::string::npos);
    EXPECT_NE(details.find("bus=off, event=on"), std::string::npos);

    // Without ranges the text is empty. Otherwise the ranges appear in the order they were added,
    // joined by a comma with none at the end.
    EXPECT_EQ(tm.describeMemoryRanges(), "");
    tm.addMemoryRange(0x0400, 0x07E7);
    tm.addMemoryRange(0xD000, 0xD02E);
    EXPECT_EQ(tm.describeMemoryRanges(), "Lo=$0400 Hi=$07E7, Lo=$D000 Hi=$D02E");
}

TEST(TraceManager, RecordNeedsOnlyTheSwitch) {
    TraceManager tm;
    // A line recorded while the switch is off is lost; switching on afterwards does not bring it
    // back.
    tm.record("ignored");
    EXPECT_EQ(tm.bufferedLineCount(), 0u);
    tm.setEnabled(true);
    // Both masks are still 0, so record() consults neither of them. It also stores the text as
    // given, with no stamp in front.
    tm.record("[CART] bank 3");
    EXPECT_EQ(tm.bufferedLines(), std::vector<std::string>{"[CART] bank 3"});
}

TEST(TraceManager, SwitchingOffDumpsTheBufferToStandardOutput) {
    TraceManager tm;
    ::testing::internal::CaptureStdout();
    // Switching off when nothing is buffered prints nothing, not even an empty line.
    tm.setEnabled(false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    tm.setEnabled(true);
    tm.record("one");
    tm.record("two");
    tm.record("three");
    ::testing::internal::CaptureStdout();
    // The switch-off prints the lines oldest first, adding a line break to each, and empties the
    // buffer so that a later dump cannot repeat them.
    tm.setEnabled(false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "one\ntwo\nthree\n");
    EXPECT_EQ(tm.bufferedLineCount(), 0u);

    tm.setEnabled(true);
    tm.record("four");
    // Clearing discards the line without printing it, so the dump that follows has nothing to
    // show.
    tm.clearBuffer();
    ::testing::internal::CaptureStdout();
    tm.dumpBuffer();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(TraceManager, RingKeepsTheNewestLinesAndCountsDrops) {
    ScratchDir dir;
    TraceManager tm;
    ASSERT_TRUE(tm.openFile(dir.file("trace.txt")));
    // A limit of 3 makes the drops easy to follow: five lines push out the two oldest.
    tm.log().setBufferLimit(3);
    tm.setEnabled(true);
    for (int i = 1; i <= 5; ++i) {
        tm.record("line " + std::to_string(i));
    }
    EXPECT_EQ(tm.bufferedLines(), (std::vector<std::string>{"line 3", "line 4", "line 5"}));
    EXPECT_EQ(tm.log().droppedLineCount(), 2u);

    tm.log().setBufferLimit(2);
    EXPECT_EQ(tm.bufferedLines(), (std::vector<std::string>{"line 4", "line 5"}));
    EXPECT_EQ(tm.log().droppedLineCount(), 3u);
    tm.record("line 6");
    EXPECT_EQ(tm.bufferedLines(), (std::vector<std::string>{"line 5", "line 6"}));

    ::testing::internal::CaptureStdout();
    tm.dumpBuffer();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "(4 older trace lines dropped)\nline 5\nline 6\n");
    // The dump reports the drops ahead of the lines and then resets the count, so the next dump
    // starts afresh.
    EXPECT_EQ(tm.log().droppedLineCount(), 0u);

    tm.openFile(dir.file("other.txt"));  // closes the first file, writing it out
    EXPECT_EQ(readWholeFile(dir.file("trace.txt")),
              "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\n")
        << "the trace file receives every line";
}

TEST(TraceManager, TraceFiles) {
    ScratchDir dir;
    TraceManager tm;
    tm.setEnabled(true);
    // The file exists beforehand to show that opening it replaces its contents: it must end up
    // holding "b" alone.
    writeWholeFile(dir.file("second.txt"), "stale contents\n");
    ASSERT_TRUE(tm.openFile(dir.file("first.txt")));
    tm.record("a");
    // Opening the second file closes the first, which is why first.txt can be read back in full
    // below.
    ASSERT_TRUE(tm.openFile(dir.file("second.txt")));
    tm.record("b");
    EXPECT_EQ(readWholeFile(dir.file("first.txt")), "a\n");

    // An unopenable file is reported, and output to the previous file ends.
    EXPECT_FALSE(tm.openFile(dir.file("missing/dir/trace.txt")));
    EXPECT_FALSE(tm.log().isFileOpen());
    tm.record("c");
    EXPECT_EQ(readWholeFile(dir.file("second.txt")), "b\n");
    // The buffer is independent of the files: it keeps lines across both openings, and also "c",
    // which was recorded while no file was open.
    EXPECT_EQ(tm.bufferedLines(), (std::vector<std::string>{"a", "b", "c"}));

    {
        // No close or dump is called here. The destructor alone has to get the line to disk before
        // the file is read after the block.
        TraceManager scoped;
        scoped.setEnabled(true);
        ASSERT_TRUE(scoped.openFile(dir.file("third.txt")));
        scoped.record("kept on destruction");
    }
    EXPECT_EQ(readWholeFile(dir.file("third.txt")), "kept on destruction\n");
}

// Every emitter: its gate (switch, category, detail) and its exact line.
TEST(TraceManager, EmitterGatesAndLines) {
    using Emit = std::function<void(TraceManager&, const TraceTimestamp&)>;
    // One row describes an emitter by the call to make, the gates it must obey and the text it
    // must give.
    struct Case {
        const char* name;
        Emit emit;
        // Empty when the emitter checks no category; the loop then skips the test that switches
        // the category off.
        std::optional<TraceCategory> category;
        // Empty when the emitter checks no detail, as for the SID and memory rows, which need just
        // their category.
        std::optional<TraceDetail> detail;
        std::string body;  // the line after the stamp
    };
    using C = TraceCategory;
    using D = TraceDetail;
    // Number formats differ by emitter and are part of what is checked. SID values are lower-case
    // hexadecimal without padding ($f), CIA and PLA values are padded and upper-case, and CART_LO
    // is padded with spaces to four places while CART_HI is not. The cartridge mem, ctrl and line
    // emitters and the stamped one expect the caller's text to carry its own tag, whereas the CPU
    // and VIC ones add theirs.
    const std::vector<Case> cases = {
        {"cpu irq", [](TraceManager& t, auto& s) { t.traceCpuIrq("IRQ line active", s); }, C::Cpu, D::CpuIrq,
         "[CPU:IRQ] IRQ line active"},
        {"cpu nmi", [](TraceManager& t, auto& s) { t.traceCpuNmi("pulseNMI()", s); }, C::Cpu, D::CpuNmi,
         "[CPU:NMI] pulseNMI()"},
        {"cpu stack", [](TraceManager& t, auto& s) { t.traceCpuStack("PUSH addr=$01FD", s); }, C::Cpu,
         D::CpuStack, "[CPU:STACK] PUSH addr=$01FD"},
        {"cpu ba", [](TraceManager& t, auto& s) { t.traceCpuBa("stall", s); }, C::Cpu, D::CpuBa,
         "[CPU:BA] stall"},
        {"cpu jam", [](TraceManager& t, auto& s) { t.traceCpuJam("CPU halted/jammed", s); }, C::Cpu, D::CpuJam,
         "[CPU:JAM] CPU halted/jammed"},
        {"vic reg", [](TraceManager& t, auto& s) { t.traceVicReg("D020=0E", s); }, C::Vic, D::VicReg,
         "[VIC:REG] D020=0E"},
        {"vic badline", [](TraceManager& t, auto& s) { t.traceVicBadline("b", s); }, C::Vic, D::VicBadline,
         "[VIC:BADLINE] b"},
        {"vic sprite", [](TraceManager& t, auto& s) { t.traceVicSprite("s", s); }, C::Vic, D::VicSprite,
         "[VIC:SPRITE] s"},
        {"vic bus", [](TraceManager& t, auto& s) { t.traceVicBus("u", s); }, C::Vic, D::VicBus, "[VIC:BUS] u"},
        {"vic event", [](TraceManager& t, auto& s) { t.traceVicEvent("e", s); }, C::Vic, D::VicEvent,
         "[VIC] e"},
        {"cart mem", [](TraceManager& t, auto& s) { t.traceCartMem("[CART:MEM] m", s); }, C::Cart, D::CartMem,
         "[CART:MEM] m"},
        {"cart ctrl", [](TraceManager& t, auto& s) { t.traceCartCtrl("[CART:CTRL] c", s); }, C::Cart,
         D::CartCtrl, "[CART:CTRL] c"},
        {"cart line", [](TraceManager& t, auto& s) { t.traceCartLine("[CART:LINE] l", s); }, C::Cart,
         D::CartLine, "[CART:LINE] l"},
        {"stamped", [](TraceManager& t, auto& s) { t.traceStamped("[CIA2:IEC] ATN=L", s); }, std::nullopt,
         std::nullopt, "[CIA2:IEC] ATN=L"},
        {"cia1 irq", [](TraceManager& t, auto& s) { t.traceCiaIrq(1, 0x81, true, s); }, C::Cia1, D::CiaIrq,
         "[CIA1:IRQ] ICR=$81 Raised=True"},
        {"cia2 irq", [](TraceManager& t, auto& s) { t.traceCiaIrq(2, 0x04, false, s); }, C::Cia2, D::CiaIrq,
         "[CIA2:IRQ] ICR=$04 Raised=False"},
        {"cia1 timer", [](TraceManager& t, auto& s) { t.traceCiaTimer(1, 'A', 0x1234, true, s); }, C::Cia1,
         D::CiaTimer, "[CIA1:TIMER] Timer=A Value=$1234 Underflow=Yes"},
        {"cia2 timer", [](TraceManager& t, auto& s) { t.traceCiaTimer(2, 'B', 0x00FF, false, s); }, C::Cia2,
         D::CiaTimer, "[CIA2:TIMER] Timer=B Value=$00FF Underflow=No"},
        {"sid control", [](TraceManager& t, auto& s) { t.traceSidWrite(0x04, 0x41, s); }, C::Sid, std::nullopt,
         "[SID] Voice1_Control = $41"},
        {"sid $1D", [](TraceManager& t, auto& s) { t.traceSidWrite(0x1D, 0x00, s); }, C::Sid, std::nullopt,
         "[SID] UNUSED_1C = $0"},
        {"sid $10", [](TraceManager& t, auto& s) { t.traceSidWrite(0x10, 0x0F, s); }, C::Sid, std::nullopt,
         "[SID] Voice3_PulseWidth_Lo = $f"},
        {"sid $1F", [](TraceManager& t, auto& s) { t.traceSidWrite(0x1F, 0xFF, s); }, C::Sid, std::nullopt,
         "[SID] UNUSED_1E = $ff"},
        {"mem read", [](TraceManager& t, auto& s) { t.traceMemRead(0xD012, 0x37, 0xEA31, s); }, C::Mem,
         std::nullopt, "[MEMORY] READ: Address=$D012 Value=$37 PC=$EA31"},
        {"mem write", [](TraceManager& t, auto& s) { t.traceMemWrite(0x0400, 0x01, 0x0801, s); }, C::Mem,
         std::nullopt, "[MEMORY] WRITE: Address=$0400 Value=$01 PC=$0801"},
        {"cart bank", [](TraceManager& t, auto& s) { t.traceCartBank("Ocean", 5, 0x8000, 0x9FFF, s); }, C::Cart,
         D::CartBank, "[CART] Mapper: Ocean Bank: 5 CART_LO: 8000 CART_HI: 9fff"},
        {"cart bank at zero", [](TraceManager& t, auto& s) { t.traceCartBank("Normal", 0, 0x0, 0xBF, s); },
         C::Cart, D::CartBank, "[CART] Mapper: Normal Bank: 0 CART_LO:    0 CART_HI: bf"},
        {"pla lines", [](TraceManager& t, auto& s) { t.tracePlaLines(31, true, false, true, true, false, s); },
         C::Pla, D::PlaMode,
         "[PLA] Mode: 31 Game Line: 1 (inactive) exRom: 0 (asserted) CHAREN: 1 HIRAM: 1 LORAM: 0"},
        {"pla port",
         [](TraceManager& t, auto& s) { t.tracePlaPortWrite(0x37, 0x35, true, false, true, false, true, s); },
         C::Pla, D::PlaPort, "[PLA] $0001 write old=$37 new=$35 GAME=1 EXROM=0 CHAREN=1 HIRAM=0 LORAM=1"},
        {"pla resolve",
         [](TraceManager& t, auto& s) {
             // The fourth and fifth arguments are the same number, 0x1F and 31, but the line
             // prints the first in hexadecimal and the second in decimal.
             t.tracePlaResolve(0xA000, "BASIC ROM", 0x0000, 0x1F, 31, true, true, false, true, true, s);
         },
         C::Pla, D::PlaResolve,
         "[PLA] resolve addr=$A000 -> BASIC ROM offset=$0000 MCR=$1F mode=31 GAME=1 EXROM=1 CHAREN=0 "
         "HIRAM=1 LORAM=1"},
        {"vic raster", [](TraceManager& t, auto& s) { t.traceVicRaster(0x137, 496, true, 0x1B, 0xA0, s); },
         C::Vic, D::VicRaster, "[VIC] Raster Line=311 Dot=496 IRQ=ON D011=$1b D012=$a0"},
        {"vic raster off", [](TraceManager& t, auto& s) { t.traceVicRaster(0, 0, false, 0x0, 0x5, s); }, C::Vic,
         D::VicRaster, "[VIC] Raster Line=0 Dot=0 IRQ=OFF D011=$00 D012=$05"},
    };

    // Each check builds its own manager, so buffers and masks start empty and no line from an
    // earlier check can be counted.
    for (const auto& c : cases) {
        // Everything on: exactly one line.
        TraceManager all;
        switchEverythingOn(all);
        c.emit(all, sampleStamp);
        // Comparing with a one-element list catches a missing line, a wrong text and a line
        // emitted twice.
        EXPECT_EQ(all.bufferedLines(), std::vector<std::string>{sampleStampText + c.body}) << c.name;

        // Global switch off.
        TraceManager off;
        // Both masks are full, so a line that appears here means the emitter skips the global
        // switch.
        off.setAllCategories(true);
        off.setAllDetails(true);
        c.emit(off, sampleStamp);
        EXPECT_EQ(off.bufferedLineCount(), 0u) << c.name << ": switch off";

        // Only the emitter's own category and detail: still exactly one line.
        TraceManager own;
        // A new manager has both masks at 0, so only the gates named in the row are opened. An
        // emitter that also checked some other category or detail would stay silent and fail here.
        own.setEnabled(true);
        if (c.category) {
            own.setCategory(*c.category, true);
        }
        if (c.detail) {
            own.setDetail(*c.detail, true);
        }
        c.emit(own, sampleStamp);
        EXPECT_EQ(own.bufferedLineCount(), 1u) << c.name << ": own gate only";

        // Its category missing, or its detail missing: nothing.
        if (c.category) {
            // The reverse check: everything is open except this one category, so the emitter must
            // be testing that very bit.
            TraceManager noCategory;
            switchEverythingOn(noCategory);
            noCategory.setCategory(*c.category, false);
            c.emit(noCategory, sampleStamp);
            EXPECT_EQ(noCategory.bufferedLineCount(), 0u) << c.name << ": category off";
        }
        if (c.detail) {
            TraceManager noDetail;
            switchEverythingOn(noDetail);
            // The category stays on, which leaves the detail bit as the sole reason for silence.
            noDetail.setDetail(*c.detail, false);
            c.emit(noDetail, sampleStamp);
            EXPECT_EQ(noDetail.bufferedLineCount(), 0u) << c.name << ": detail off";
        }
    }
}

TEST(TraceManager, UntestedDetailsShowButEmitNothing) {
    TraceManager tm;
    tm.setEnabled(true);
    tm.setAllCategories(true);
    // These three details are on, but none of them is the one checked by the four detail-gated
    // calls below, so those stay silent although their categories are on. The stamped line and the
    // SID write check no detail and come through.
    tm.setDetail(traceBits(TraceDetail::CpuBranch, TraceDetail::CpuFlags, TraceDetail::MemCart), true);
    tm.traceCpuIrq("x", sampleStamp);
    tm.traceCpuStack("x", sampleStamp);
    tm.traceCiaIrq(1, 0, true, sampleStamp);
    tm.traceCartMem("x", sampleStamp);
    tm.traceStamped("stamped lines need only the switch", sampleStamp);
    tm.traceSidWrite(0, 0, sampleStamp);
    EXPECT_EQ(tm.bufferedLines(),
              (std::vector<std::string>{sampleStampText + "stamped lines need only the switch",
                                        sampleStampText + "[SID] Voice1_Frequency_Lo = $0"}));
}

TEST(TraceManager, EmittedLinesAlsoReachTheFileInOrder) {
    ScratchDir dir;
    TraceManager tm;
    switchEverythingOn(tm);
    ASSERT_TRUE(tm.openFile(dir.file("trace.txt")));
    tm.traceCiaIrq(1, 0x81, true, sampleStamp);
    tm.traceCiaTimer(1, 'A', 0, true, sampleStamp);
    // Opening another file closes trace.txt, so both lines are on disk before it is read. There
    // each line ends with a break, which the buffered lines do not have.
    tm.openFile(dir.file("next.txt"));
    EXPECT_EQ(readWholeFile(dir.file("trace.txt")),
              sampleStampText + "[CIA1:IRQ] ICR=$81 Raised=True\n" + sampleStampText +
                  "[CIA1:TIMER] Timer=A Value=$0000 Underflow=Yes\n");
}
