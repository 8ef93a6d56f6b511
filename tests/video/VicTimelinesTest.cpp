// The per-line register timelines through their own interface: what a line latches, the write logs,
// and the pixel from which a write reaches each part of the chip (the table of video/README.md).
#include <gtest/gtest.h>

#include <functional>
#include "video/VicTimelines.h"

namespace {

constexpr int kLines = 312;
constexpr int kLine = 100;

// Timelines of a PAL frame whose every line latched `registers`.
void latchAll(VicTimelines& timelines, const VicRegisterFile& registers) {
    timelines.resetLines(kLines);
    for (int line = 0; line < kLines; ++line) timelines.latchLine(line, registers);
}

} // namespace

// Cycle 0 latches the bits the line uses ($D011 without the compare bit, XSCROLL/CSEL/MCM, $D018
// without its unused bit); the first cycle of the bad-line hold latches the next line's whole bytes.
TEST(VicTimelines, LineLatchKeepsTheBitsTheLineUses) {
    VicTimelines timelines;
    timelines.resetLines(kLines);
    EXPECT_EQ(timelines.latchedD011(7), 0x1B);
    EXPECT_EQ(timelines.latchedD016(7), 0x08);
    EXPECT_EQ(timelines.latchedD018(7), 0x14);
    VicRegisterFile registers;
    registers.d011 = 0xFF;
    registers.d016 = 0xFF;
    registers.d018 = 0xFF;
    timelines.latchLine(kLine, registers);
    EXPECT_EQ(timelines.latchedD011(kLine), 0x7F);
    EXPECT_EQ(timelines.latchedD016(kLine), 0x1F);
    EXPECT_EQ(timelines.latchedD018(kLine), 0xFE);
    timelines.latchNextLine(kLine + 1, registers);
    EXPECT_EQ(timelines.latchedD011(kLine + 1), 0x7F);
    EXPECT_EQ(timelines.latchedD016(kLine + 1), 0xFF);
    EXPECT_EQ(timelines.latchedD018(kLine + 1), 0xFF);
    timelines.maskLatches();
    EXPECT_EQ(timelines.latchedD018(kLine + 1), 0xFE);
}

// The logs keep a change only when it changes the register, mark the line of a CSEL change, hand each
// line its own writes (the tail of the log) and start over with a frame, the old changes kept as the
// previous frame's.
TEST(VicTimelines, WriteLogsByLineAndFrame) {
    VicTimelines timelines;
    timelines.resetLines(kLines);
    timelines.logChange(VicChangeKind::D016, 10, 20, 0xD016, 0x08, 0x08);
    EXPECT_TRUE(timelines.changes().empty()) << "unchanged";
    timelines.logChange(VicChangeKind::D016, 10, 20, 0xD016, 0x08, 0x18);
    timelines.logChange(VicChangeKind::D018, 11, 5, 0xD018, 0x14, 0x16);
    timelines.logChange(VicChangeKind::D011, 11, 6, 0xD011, 0x1B, 0x3B);
    EXPECT_FALSE(timelines.cselChangedOn(11));
    timelines.logChange(VicChangeKind::D016, 11, 7, 0xD016, 0x18, 0x10);
    timelines.logX(11, 7, 0xD000, 1, 2);
    timelines.logColour(11, 8, 0xD020, 1, 1);
    timelines.logMask(VicTimelines::MaskRegister::D015, 11, 9, 0, 1);
    EXPECT_EQ(timelines.lineChanges(11).size(), 3u);
    EXPECT_EQ(timelines.lineChanges(10).size(), 0u) << "only the last line's entries are the log's tail";
    EXPECT_EQ(timelines.lineXWrites(11).size(), 1u);
    EXPECT_EQ(timelines.colorWrites().size(), 1u) << "a colour write is logged as made";
    EXPECT_EQ(timelines.maskWrites(VicTimelines::MaskRegister::D015).size(), 1u);
    EXPECT_TRUE(timelines.cselChangedOn(11));

    timelines.frameStart();
    EXPECT_TRUE(timelines.changes().empty());
    EXPECT_TRUE(timelines.colorWrites().empty());
    EXPECT_TRUE(timelines.lineXWrites(11).empty());
    EXPECT_TRUE(timelines.maskWrites(VicTimelines::MaskRegister::D015).empty());
    EXPECT_EQ(timelines.previousChanges().size(), 4u);
    EXPECT_FALSE(timelines.cselChangedOn(11));
    EXPECT_EQ(timelines.d018At(11, 383, true, 0x14), 0x16);
    EXPECT_EQ(timelines.d018At(11, 383, false, 0x14), 0x14);
}

// A write logged as standing before cycle 30 (made in the processor's phi2 of cycle 29) reaches
// each part from its own pixel: frame x 8c - lead for the graphics, colours and mode bits, line pixel
// 8c - lead for the sprite parts.
TEST(VicTimelines, WriteReachesEachPartFromItsPixel) {
    constexpr int c = 30;
    using Probe = std::function<int(const VicTimelines&, int)>;
    struct Case {
        const char* name;
        uint8_t d011, d016; // what the line latched
        int from;           // the first pixel that holds the new value
        int before, after;
        std::function<void(VicTimelines&, VicRegisterFile&)> write;
        Probe probe;
    };
    auto change = [](VicChangeKind kind, uint16_t address, uint8_t old, uint8_t value) {
        return [=](VicTimelines& t, VicRegisterFile&) {
            t.logChange(kind, kLine, c, address, old, value);
        };
    };
    auto mask = [](VicTimelines::MaskRegister which, uint8_t old, uint8_t value) {
        return [=](VicTimelines& t, VicRegisterFile&) { t.logMask(which, kLine, c, old, value); };
    };
    auto mode = [](uint8_t bit) { return [=](const VicTimelines& t, int x) { return t.modeAt(x) & bit ? 1 : 0; }; };
    auto sprite = [](VicSpriteTimelines::Register r) {
        return [=](const VicTimelines& t, int p) { return int(t.spriteLines()[r][p]); };
    };
    const Case cases[] = {
        {"$D021", 0x1B, 0x08, 8 * c - 104, 6, 5,
         [](VicTimelines& t, VicRegisterFile& r) {
             t.logColour(kLine, c, 0xD021, 6, 5);
             r.colors[1] = 5;
         },
         [](const VicTimelines& t, int x) { return int(t.colorAt(1, x, {})); }},
        {"$D016 XSCROLL", 0x1B, 0x08, 8 * c - 93, 0x08, 0x0B, change(VicChangeKind::D016, 0xD016, 0x08, 0x0B),
         [](const VicTimelines& t, int x) { return int(t.d016At(x)); }},
        {"$D018", 0x1B, 0x08, 8 * c - 93, 0x14, 0x18, change(VicChangeKind::D018, 0xD018, 0x14, 0x19),
         [](const VicTimelines& t, int x) { return int(t.d018At(x)); }},
        {"ECM set", 0x1B, 0x08, 8 * c - 101, 0, 1, change(VicChangeKind::D011, 0xD011, 0x1B, 0x5B), mode(0x40)},
        {"BMM set", 0x1B, 0x08, 8 * c - 101, 0, 1, change(VicChangeKind::D011, 0xD011, 0x1B, 0x3B), mode(0x20)},
        {"ECM cleared", 0x5B, 0x08, 8 * c - 99, 1, 0, change(VicChangeKind::D011, 0xD011, 0x5B, 0x1B), mode(0x40)},
        {"ECM and BMM cleared together", 0x7B, 0x08, 8 * c - 100, 1, 0,
         change(VicChangeKind::D011, 0xD011, 0x7B, 0x1B), mode(0x20)},
        {"MCM set, to the decoder", 0x1B, 0x08, 8 * c - 101, 0, 1, change(VicChangeKind::D016, 0xD016, 0x08, 0x18),
         mode(0x10)},
        {"MCM cleared, to the decoder", 0x1B, 0x18, 8 * c - 101, 1, 0, change(VicChangeKind::D016, 0xD016, 0x18, 0x08),
         mode(0x10)},
        {"MCM, to the pair latch", 0x1B, 0x08, 8 * c - 98, 0, 1, change(VicChangeKind::D016, 0xD016, 0x08, 0x18),
         mode(VicTimelines::kModePairLatch)},
        {"MCM, to the pair's low bit", 0x1B, 0x08, 8 * c - 97, 0, 1, change(VicChangeKind::D016, 0xD016, 0x08, 0x18),
         mode(VicTimelines::kModePairLow)},
        {"XSCROLL bit 0, to the pair latch's phase", 0x1B, 0x08, 8 * c - 98, 0, 1,
         change(VicChangeKind::D016, 0xD016, 0x08, 0x19), mode(VicTimelines::kModeScrollOdd)},
        {"$D01C", 0x1B, 0x08, 8 * c - 5, 0x00, 0x01, mask(VicTimelines::MaskRegister::D01C, 0, 1),
         sprite(VicSpriteTimelines::Multicolor)},
        {"$D01D", 0x1B, 0x08, 8 * c - 5, 0x00, 0x01, mask(VicTimelines::MaskRegister::D01D, 0, 1),
         sprite(VicSpriteTimelines::ExpandX)},
        {"$D01B", 0x1B, 0x08, 8 * c - 6, 0x00, 0x01, mask(VicTimelines::MaskRegister::D01B, 0, 1),
         sprite(VicSpriteTimelines::Priority)},
        {"$D015", 0x1B, 0x08, 8 * c, 0x00, 0x01, mask(VicTimelines::MaskRegister::D015, 0, 1),
         sprite(VicSpriteTimelines::Enable)},
    };
    for (const Case& tc : cases) {
        VicTimelines timelines;
        VicRegisterFile registers;
        registers.d011 = tc.d011;
        registers.d016 = tc.d016;
        latchAll(timelines, registers);
        tc.write(timelines, registers);
        timelines.build(kLine, kLines, registers);
        timelines.buildModeLine(kLine);
        EXPECT_EQ(tc.probe(timelines, tc.from - 1), tc.before) << tc.name;
        EXPECT_EQ(tc.probe(timelines, tc.from), tc.after) << tc.name;
    }
}

// The g-access of cycle c sees BMM and ECM as a write logged before c leaves them (the write lands in
// phi2 of c - 1, after that cycle's g-access); a BMM clear logged before c makes c's g-access the
// mixed one. valueAt gives $D016/$D018 at a frame x of the line being run.
TEST(VicTimelines, GAccessSeesTheModeBitsFromTheWritesCycle) {
    VicTimelines timelines;
    VicRegisterFile registers;
    registers.d011 = 0x3B;
    latchAll(timelines, registers);
    timelines.logChange(VicChangeKind::D011, kLine, 30, 0xD011, 0x3B, 0x5B);
    timelines.logChange(VicChangeKind::D018, kLine, 30, 0xD018, 0x14, 0x18);
    EXPECT_EQ(timelines.modeFetchBits(kLine, 29, 0x3B), 0x20);
    EXPECT_EQ(timelines.modeFetchBits(kLine, 30, 0x3B), 0x40);
    EXPECT_FALSE(timelines.bitmapEndsInFetch(kLine, 29));
    EXPECT_TRUE(timelines.bitmapEndsInFetch(kLine, 30));
    EXPECT_FALSE(timelines.bitmapEndsInFetch(kLine, 31));
    EXPECT_EQ(timelines.valueAt(VicChangeKind::D018, 0x14, kLine, 8 * 30 - 94), 0x14);
    EXPECT_EQ(timelines.valueAt(VicChangeKind::D018, 0x14, kLine, 8 * 30 - 93), 0x18);
}

// Without a write that changes ECM, BMM or MCM on the line no mode line is built.
TEST(VicTimelines, ModeLineOnlyForAModeChange) {
    VicTimelines timelines;
    VicRegisterFile registers;
    latchAll(timelines, registers);
    timelines.logChange(VicChangeKind::D016, kLine, 30, 0xD016, 0x08, 0x09);
    EXPECT_FALSE(timelines.buildModeLine(kLine)) << "XSCROLL alone";
    timelines.logChange(VicChangeKind::D011, kLine, 31, 0xD011, 0x1B, 0x3B);
    EXPECT_TRUE(timelines.buildModeLine(kLine));
    EXPECT_FALSE(timelines.buildModeLine(kLine + 1)) << "another line";
}
