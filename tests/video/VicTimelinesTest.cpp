// The per-pixel register timelines through their own interface: the pixel from which a write reaches
// each part of the chip (the table of video/README.md), built from a register log.
#include <gtest/gtest.h>

#include <functional>
#include "video/VicTimelines.h"

namespace {

constexpr int kLines = 312;
constexpr int kLine = 100;

// A PAL frame whose every line latched `registers`.
void latchAll(VicRegisterLog& registerLog, const VicRegisterFile& registers) {
    registerLog.resetLines(kLines);
    for (int line = 0; line < kLines; ++line) registerLog.latchLine(line, registers);
}

} // namespace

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
        std::function<void(VicRegisterLog&, VicRegisterFile&)> write;
        Probe probe;
    };
    auto change = [](VicChangeKind kind, uint16_t address, uint8_t old, uint8_t value) {
        return [=](VicRegisterLog& t, VicRegisterFile&) {
            t.logChange(kind, kLine, c, address, old, value);
        };
    };
    auto mask = [](VicRegisterLog::MaskRegister which, uint8_t old, uint8_t value) {
        return [=](VicRegisterLog& t, VicRegisterFile&) { t.logMask(which, kLine, c, old, value); };
    };
    auto mode = [](uint8_t bit) { return [=](const VicTimelines& t, int x) { return t.modeAt(x) & bit ? 1 : 0; }; };
    auto sprite = [](VicSpriteTimelines::Register r) {
        return [=](const VicTimelines& t, int p) { return int(t.spriteLines()[r][p]); };
    };
    const Case cases[] = {
        {"$D021", 0x1B, 0x08, 8 * c - 104, 6, 5,
         [](VicRegisterLog& t, VicRegisterFile& r) {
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
        {"$D01C", 0x1B, 0x08, 8 * c - 5, 0x00, 0x01, mask(VicRegisterLog::MaskRegister::D01C, 0, 1),
         sprite(VicSpriteTimelines::Multicolor)},
        {"$D01D", 0x1B, 0x08, 8 * c - 5, 0x00, 0x01, mask(VicRegisterLog::MaskRegister::D01D, 0, 1),
         sprite(VicSpriteTimelines::ExpandX)},
        {"$D01B", 0x1B, 0x08, 8 * c - 6, 0x00, 0x01, mask(VicRegisterLog::MaskRegister::D01B, 0, 1),
         sprite(VicSpriteTimelines::Priority)},
        {"$D015", 0x1B, 0x08, 8 * c, 0x00, 0x01, mask(VicRegisterLog::MaskRegister::D015, 0, 1),
         sprite(VicSpriteTimelines::Enable)},
    };
    for (const Case& tc : cases) {
        VicRegisterLog registerLog;
        VicTimelines timelines;
        VicRegisterFile registers;
        registers.d011 = tc.d011;
        registers.d016 = tc.d016;
        latchAll(registerLog, registers);
        tc.write(registerLog, registers);
        timelines.build(registerLog, kLine, kLines, registers);
        timelines.buildModeLine(registerLog, kLine);
        EXPECT_EQ(tc.probe(timelines, tc.from - 1), tc.before) << tc.name;
        EXPECT_EQ(tc.probe(timelines, tc.from), tc.after) << tc.name;
    }
}

// Without a write that changes ECM, BMM or MCM on the line no mode line is built.
TEST(VicTimelines, ModeLineOnlyForAModeChange) {
    VicRegisterLog registerLog;
    VicTimelines timelines;
    VicRegisterFile registers;
    latchAll(registerLog, registers);
    registerLog.logChange(VicChangeKind::D016, kLine, 30, 0xD016, 0x08, 0x09);
    EXPECT_FALSE(timelines.buildModeLine(registerLog, kLine)) << "XSCROLL alone";
    registerLog.logChange(VicChangeKind::D011, kLine, 31, 0xD011, 0x1B, 0x3B);
    EXPECT_TRUE(timelines.buildModeLine(registerLog, kLine));
    EXPECT_FALSE(timelines.buildModeLine(registerLog, kLine + 1)) << "another line";
}
