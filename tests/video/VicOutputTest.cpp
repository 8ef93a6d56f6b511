// The pixel output through its own interface: the priority multiplexer over a line's planes (border,
// sprites by number and priority bit, graphics foreground and background), the colour registers a
// sprite's colour select names, and background colours written during the line.
#include <gtest/gtest.h>

#include "VicUnitBench.h"
#include "video/VicOutput.h"

namespace {

constexpr int kLine = 101;

// The graphics planes of a line: background 0 (colour 6) everywhere, foreground in colour 7 over
// frame x [fgFrom, fgTo); the border mask closed left of 31 and from 351.
void seatPlanes(VicOutput& output, int line, int fgFrom, int fgTo) {
    output.seat(line);
    const VicGraphicsPlanes planes = output.graphicsPlanes();
    for (int x = 0; x < VicTiming::kFrameWidth; ++x) {
        const bool fg = x >= fgFrom && x < fgTo;
        planes.color[size_t(x)] = fg ? 7 : 6;
        planes.foreground[size_t(x)] = fg;
        planes.source[size_t(x)] = uint8_t(fg ? VicColorSource::CharacterColor : VicColorSource::Background0);
        output.borderMask()[size_t(x)] = x < 31 || x >= 351;
    }
}

// The colour of frame x [from, to] when it is one, else -1.
int run(const std::vector<uint8_t>& row, int from, int to) {
    for (int x = from; x <= to; ++x)
        if (row[size_t(x)] != row[size_t(from)]) return -1;
    return row[size_t(from)];
}

} // namespace

// The border covers everything; the lowest-numbered opaque sprite wins; a sprite whose priority bit
// is set shows behind the graphics foreground but over the background; the colour select names the
// sprite's colour register (10), $D025 (01) or $D026 (11).
TEST(VicOutput, PriorityOfBorderSpritesAndGraphics) {
    SpriteBench bench;
    bench.fill(0x80, 0xFF, 0xFF, 0xFF);
    bench.fill(0x81, 0x6C, 0x00, 0x00); // pairs 01 10 11 00
    bench.place(0, 100, 100, 0x80);     // frame x 107-130, behind the graphics
    bench.place(1, 110, 100, 0x80);     // frame x 117-140
    bench.place(2, 200, 100, 0x81);     // frame x 207-, multicolour
    bench.place(3, 0, 100, 0x80);       // frame x 7-30: the left border
    bench.registers.d01b = 0x01;
    bench.registers.d01c = 0x04;
    bench.registers.colors[0] = 14;
    bench.registers.colors[1] = 6;
    bench.registers.colors[5] = 10;
    bench.registers.colors[6] = 13;
    for (int s = 0; s < 4; ++s) bench.registers.colors[size_t(7 + s)] = uint8_t(s + 1);
    bench.runLines(100, kLine);

    VicOutput output;
    output.fitLines(312, kLine);
    seatPlanes(output, kLine, 111, 115);
    VicTestSink sink;
    const VicOutputLine line{kLine, 50, bench.timelines, bench.registers.colors, bench.unit, true, false};
    EXPECT_TRUE(output.compose(line, sink)) << "sprites met the graphics";
    const std::vector<uint8_t>& row = sink.rows.at(50);
    EXPECT_EQ(run(row, 0, 30), 14) << "sprite 3 under the border";
    EXPECT_EQ(run(row, 31, 106), 6);
    EXPECT_EQ(run(row, 107, 110), 1);
    EXPECT_EQ(run(row, 111, 114), 7) << "sprite 0 behind the foreground";
    EXPECT_EQ(run(row, 115, 130), 1) << "sprite 0 over sprite 1";
    EXPECT_EQ(run(row, 131, 140), 2);
    EXPECT_EQ(run(row, 207, 208), 10);
    EXPECT_EQ(run(row, 209, 210), 3);
    EXPECT_EQ(run(row, 211, 212), 13);
    EXPECT_EQ(run(row, 213, 214), 6);
    EXPECT_EQ(run(row, 351, 383), 14);
}

// A background colour written during the line shows from frame x 8c - 104 for a write logged as
// standing before cycle c (colorsplit, rmwtest), in every background pixel; a line in the vertical
// border shows border all along.
TEST(VicOutput, BackgroundWriteShowsFromItsPixel) {
    VicRegisterLog registerLog;
    VicTimelines timelines;
    registerLog.resetLines(312);
    VicRegisterFile registers;
    registers.colors[0] = 2;
    registers.colors[1] = 5;
    registerLog.logColour(kLine, 35, 0xD021, 6, 5);
    timelines.build(registerLog, kLine, 312, registers);
    VicSpriteUnit sprites;
    sprites.setTiming(VicTiming::pal());
    sprites.reset();
    VicOutput output;
    output.fitLines(312, kLine);
    seatPlanes(output, kLine, 0, 0);
    VicTestSink sink;
    EXPECT_FALSE(output.compose(VicOutputLine{kLine, 50, timelines, registers.colors, sprites, true, false}, sink));
    const std::vector<uint8_t>& row = sink.rows.at(50);
    EXPECT_EQ(run(row, 0, 30), 2);
    EXPECT_EQ(run(row, 31, 175), 6);
    EXPECT_EQ(run(row, 176, 350), 5);
    EXPECT_EQ(run(row, 351, 383), 2);

    EXPECT_FALSE(output.compose(VicOutputLine{kLine, 51, timelines, registers.colors, sprites, true, true}, sink));
    EXPECT_EQ(run(sink.rows.at(51), 0, 383), 2);
}
