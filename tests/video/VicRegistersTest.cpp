// The interrupt unit and the write logs wired into the chip: when in a line the raster compare is made
// and the IRQ line follows the latch, what a register write logs, and the monitor's view of the logs.
#include <gtest/gtest.h>

#include "VicFixture.h"

// The compare register powers up at 0: line 0 latches the raster flag every frame, and with the
// interrupt not enabled nothing is raised. The flag reads back in $D019 with the unused bits set.
TEST(VicInterrupts, PowerOnCompareMatchesLineZeroEveryFrame) {
    for (const VideoMode mode : {VideoMode::PAL, VideoMode::NTSC}) {
        VicRig rig(mode);
        rig.runTo(0, 1);
        EXPECT_EQ(rig.vic.readRegister(0xD019), 0x70) << "not before cycle 1 of line 0";
        rig.runTo(10, 0);
        EXPECT_EQ(rig.vic.readRegister(0xD019), 0x71);
        EXPECT_FALSE(rig.irq.active);
        rig.vic.writeRegister(0xD019, 0x01);
        rig.runTo(rig.lines() - 1, 0);
        EXPECT_EQ(rig.vic.readRegister(0xD019), 0x70);
        rig.runTo(0, 2);
        EXPECT_EQ(rig.vic.readRegister(0xD019), 0x71) << "the next frame's line 0 again";
    }
}

TEST(VicInterrupts, RasterInterruptInCycleZeroOfItsLineAndCycleOneOfLineZero) {
    struct Case {
        VideoMode mode;
        int line, cycle;
    };
    for (const Case& tc : {Case{VideoMode::PAL, 100, 0}, Case{VideoMode::PAL, 311, 0}, Case{VideoMode::PAL, 0, 1},
                           Case{VideoMode::NTSC, 262, 0}, Case{VideoMode::NTSC, 0, 1}}) {
        VicRig rig(tc.mode);
        rig.runTo(5, 0);
        rig.vic.writeRegister(0xD012, uint8_t(tc.line));
        rig.vic.writeRegister(0xD011, uint8_t(0x1B | ((tc.line >> 1) & 0x80)));
        rig.vic.writeRegister(0xD019, 0x0F);  // line 0 matched the power-on compare value
        rig.vic.writeRegister(0xD01A, 0x01);
        rig.runTo(tc.line, tc.cycle);
        EXPECT_FALSE(rig.irq.active) << tc.line;
        rig.vic.tick(1);
        EXPECT_TRUE(rig.irq.active) << tc.line;
        EXPECT_EQ(rig.vic.readRegister(0xD012), tc.line & 0xFF);
    }
    VicRig rig;
    rig.vic.writeRegister(0xD012, 100);
    rig.vic.writeRegister(0xD011, 0x1B);
    rig.vic.writeRegister(0xD01A, 0x01);
    rig.runTo(100, 0);
    EXPECT_FALSE(rig.irq.active);
    rig.vic.tick(1);
    EXPECT_TRUE(rig.irq.active);
    EXPECT_EQ(rig.irq.sourceMask, 0x10);
    EXPECT_EQ(rig.vic.readRegister(0xD019) & 0x8F, 0x81);

    rig.vic.writeRegister(0xD019, 0x00); // clears nothing
    EXPECT_TRUE(rig.irq.active);
    rig.vic.writeRegister(0xD019, 0x01);
    EXPECT_FALSE(rig.irq.active);
    EXPECT_EQ(rig.vic.readRegister(0xD019) & 0x8F, 0x00);
}

// The compare runs all the time: a target moved onto the line shown raises the interrupt at once,
// once per match; the next frame's line raises it again.
TEST(VicInterrupts, CompareWrittenOnItsOwnLineFiresAtOnceAndAgainNextFrame) {
    VicRig rig;
    rig.vic.writeRegister(0xD011, 0x1B); // compare bit 8 clear
    rig.vic.writeRegister(0xD01A, 0x01);
    rig.runTo(100, 10);
    rig.vic.writeRegister(0xD012, 100);
    EXPECT_TRUE(rig.irq.active);
    rig.vic.writeRegister(0xD019, 0x01);
    rig.vic.writeRegister(0xD012, 100); // unchanged target: no second edge
    rig.runTo(100, 0);
    EXPECT_FALSE(rig.irq.active);
    rig.vic.tick(1);
    EXPECT_TRUE(rig.irq.active);
}

// The compare for a line is made in the cycle the counter steps to it: a target written in that very
// cycle is compared only with the line before, so it raises nothing on its line; written one cycle
// sooner it raises the interrupt as the line starts. Rewritten in that cycle every line, the
// interrupt never comes.
TEST(VicInterrupts, TargetWrittenInItsLinesCompareCycleIsHeldOff) {
    VicRig rig;
    rig.vic.writeRegister(0xD011, 0x1B);
    rig.vic.writeRegister(0xD01A, 0x01);
    rig.runTo(99, rig.cyclesPerLine() - 1);
    rig.vic.writeRegister(0xD019, 0x0F); // line 0 matched the power-on compare value
    rig.vic.writeRegister(0xD012, 100);
    EXPECT_FALSE(rig.irq.active);
    rig.vic.tick(1);
    EXPECT_FALSE(rig.irq.active) << "the line before";
    rig.vic.tick(1);
    EXPECT_TRUE(rig.irq.active) << "written a cycle before the compare";
    rig.vic.writeRegister(0xD019, 0x01);

    for (int line = 101; line < 140; ++line) {
        rig.runTo(line, 0);
        rig.vic.writeRegister(0xD012, uint8_t(line));
        rig.vic.tick(1);
        EXPECT_FALSE(rig.irq.active) << line;
    }
    rig.runTo(140, 0);
    EXPECT_EQ(rig.vic.readRegister(0xD019) & 0x01, 0x00) << "no line of the held run matched";
    EXPECT_EQ(rig.vic.readRegister(0xD012), 139);
}

TEST(VicInterrupts, EnableWithPendingSourceRaisesAtOnceAndCollisionsClearOnRead) {
    VicRig rig;
    rig.vic.raiseInterrupt(0x04);
    EXPECT_FALSE(rig.irq.active);
    EXPECT_EQ(rig.vic.readRegister(0xD019), 0x74);
    rig.vic.writeRegister(0xD01A, 0x04);
    EXPECT_TRUE(rig.irq.active);
    EXPECT_EQ(rig.vic.readRegister(0xD019) & 0x8F, 0x84);
    rig.vic.writeRegister(0xD01A, 0x00);
    EXPECT_FALSE(rig.irq.active);

    rig.vic.collisions.setLatch(VicCollisions::SpriteSprite, 0x21);
    rig.vic.collisions.setLatch(VicCollisions::SpriteBackground, 0x02);
    EXPECT_EQ(rig.vic.readRegister(0xD01E), 0x21);
    EXPECT_EQ(rig.vic.readRegister(0xD01E), 0x00);
    EXPECT_EQ(rig.vic.readRegister(0xD01F), 0x02);
    EXPECT_EQ(rig.vic.readRegister(0xD01F), 0x00);
}

TEST(VicWriteLog, ChangesAndTimelines) {
    VicRig rig;
    rig.runTo(10, 20);
    rig.vic.writeRegister(0xD020, 5);
    rig.vic.writeRegister(0xD020, 5);
    rig.vic.writeRegister(0xD016, 0x08); // unchanged: no change entry
    rig.vic.writeRegister(0xD001, 7);     // sprite Y: no record
    rig.vic.writeRegister(0xD015, 0x03);
    EXPECT_EQ(rig.vic.registerLog.colorWrites().size(), 2u);
    ASSERT_EQ(rig.vic.registerLog.changes().size(), 2u);
    EXPECT_EQ(rig.vic.registerLog.changes()[0].kind, uint8_t(VicChangeKind::Color));
    EXPECT_EQ(rig.vic.registerLog.changes()[0].raster, 10u);
    EXPECT_EQ(rig.vic.registerLog.changes()[0].cycle, 20u);
    EXPECT_EQ(rig.vic.registerLog.changes()[1].kind, uint8_t(VicChangeKind::D015));
    EXPECT_EQ(rig.vic.registerLog.maskWrites(VicRegisterLog::MaskRegister::D015).size(), 1u);

    rig.vic.writeRegister(0xD018, 0x24);
    EXPECT_EQ(VicViews(rig.vic).memoryPointersAt(10, VicTiming::cycleToX(20) - 1), 0x14);
    EXPECT_EQ(VicViews(rig.vic).memoryPointersAt(10, VicTiming::cycleToX(20)), 0x24);

    rig.runTo(0, 1); // the next frame moved the changes to the previous frame's list
    EXPECT_TRUE(rig.vic.registerLog.colorWrites().empty());
    EXPECT_EQ(rig.vic.registerLog.previousChanges().size(), 3u);
    EXPECT_EQ(VicViews(rig.vic).memoryPointersAt(10, 383, true), 0x24);
}

// The previous frame's $D018 at a line starts from that frame's own value, not from this frame's
// log once the line has been drawn again.
TEST(VicTimeline, PreviousFrameD018StartsFromThatFramesLine) {
    VicRig rig;
    rig.runTo(90, 0);
    rig.vic.writeRegister(0xD018, 0x14);
    rig.runTo(0, 0);
    rig.runTo(90, 0);
    rig.vic.writeRegister(0xD018, 0x18);
    rig.runTo(120, 0);
    EXPECT_EQ(VicViews(rig.vic).memoryPointersAt(100, 31, true), 0x14);
    EXPECT_EQ(VicViews(rig.vic).memoryPointersAt(100, 31, false), 0x18);
}
