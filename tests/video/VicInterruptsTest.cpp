// The interrupt unit through its own interface: the latch ($D019) and its mask ($D01A) as they read,
// acknowledge and drive the line, and the raster compare's edge and its target written too late.
#include <gtest/gtest.h>

#include "video/VicInterrupts.h"

// Bits without a latch behind them read 1; bit 7 of $D019 says an enabled flag is set.
TEST(VicInterrupts, LatchAndMaskReadBackWithTheirUnusedBitsSet) {
    struct Case {
        uint8_t raised, enabled;
        uint8_t d019, d01a;
        bool line;
    };
    for (const Case& tc : {Case{0x00, 0x00, 0x70, 0xF0, false}, Case{0x01, 0x00, 0x71, 0xF0, false},
                           Case{0x01, 0x01, 0xF1, 0xF1, true}, Case{0x04, 0x0B, 0x74, 0xFB, false},
                           Case{0x0F, 0x08, 0xFF, 0xF8, true}, Case{0xF0, 0xFF, 0x70, 0xFF, false}}) {
        VicInterrupts interrupts;
        interrupts.reset();
        interrupts.raise(tc.raised);
        interrupts.setEnable(tc.enabled);
        EXPECT_EQ(interrupts.readFlags(), tc.d019) << int(tc.raised) << "/" << int(tc.enabled);
        EXPECT_EQ(interrupts.readEnable(), tc.d01a) << int(tc.raised) << "/" << int(tc.enabled);
        EXPECT_EQ(interrupts.lineActive(), tc.line) << int(tc.raised) << "/" << int(tc.enabled);
        EXPECT_EQ(interrupts.settleLine(), tc.line);
        EXPECT_EQ((interrupts.pending() & 0x80) != 0, tc.line);
    }
}

// Writing 1 to a flag clears it, 0 leaves it; raising a flag already set is no new event.
TEST(VicInterrupts, AcknowledgeClearsTheWrittenOnes) {
    VicInterrupts interrupts;
    interrupts.reset();
    EXPECT_TRUE(interrupts.raise(0x05));
    EXPECT_FALSE(interrupts.raise(0x01));
    EXPECT_TRUE(interrupts.raise(0x03));
    interrupts.setEnable(0x0F);
    interrupts.acknowledge(0x00);
    EXPECT_EQ(interrupts.pending() & 0x0F, 0x07);
    interrupts.acknowledge(0x05);
    EXPECT_EQ(interrupts.pending() & 0x0F, 0x02);
    EXPECT_TRUE(interrupts.settleLine());
    interrupts.acknowledge(0xFF);
    EXPECT_FALSE(interrupts.settleLine());
    EXPECT_EQ(interrupts.readFlags(), 0x70);
}

// The compare raises the raster flag on its rising edge only: a target matched line after line (or
// rewritten to the same line) is one edge; a target past the frame's last line never matches.
TEST(VicInterrupts, RasterCompareRaisesOnItsRisingEdge) {
    VicInterrupts interrupts;
    interrupts.reset();
    EXPECT_EQ(interrupts.compareLine(), 0) << "powers up at line 0";
    EXPECT_TRUE(interrupts.sample(0, 0, 0, 1, 312, "t"));
    EXPECT_TRUE(interrupts.comparedMatch());
    EXPECT_FALSE(interrupts.sample(0, 0, 0, 5, 312, "t")) << "still matched: no edge";
    EXPECT_FALSE(interrupts.sample(0, 1, 1, 0, 312, "t"));
    EXPECT_FALSE(interrupts.comparedMatch());
    EXPECT_TRUE(interrupts.sample(0x100, 0x100, 0x100, 0, 312, "t"));
    EXPECT_FALSE(interrupts.sample(0x138, 0x138, 0x138, 0, 312, "t")) << "line 312 lies past the PAL frame";
    EXPECT_FALSE(interrupts.lastSample().targetInRange);
    EXPECT_TRUE(interrupts.sample(0x138 & 0xFF, 0x38, 0x38, 0, 312, "t"));
}

// The compare for a line is made in the cycle the counter steps to it: a target written in that very
// frame cycle comes too late, the compare still sees the target before it (rasterirq_hold); one
// written a cycle sooner is seen. The same frame cycle of the next frame sees the target in any case.
TEST(VicInterrupts, TargetWrittenInTheCompareCycleComesTooLate) {
    struct Case {
        int32_t writtenAt, comparedAt;
        uint16_t seen;
    };
    for (const Case& tc : {Case{6300, 6300, 20}, Case{6299, 6300, 100}, Case{6300, 6301, 100}}) {
        VicInterrupts interrupts;
        interrupts.reset();
        interrupts.setCompareLine(20, 10);
        EXPECT_TRUE(interrupts.setCompareLine(100, tc.writtenAt));
        EXPECT_EQ(interrupts.compareLine(), 100);
        EXPECT_EQ(interrupts.lineStartTarget(tc.comparedAt), tc.seen) << tc.writtenAt << " " << tc.comparedAt;
        EXPECT_EQ(interrupts.lineStartTarget(tc.comparedAt), 100) << "a frame later " << tc.writtenAt;
    }
    VicInterrupts interrupts;
    interrupts.reset();
    EXPECT_TRUE(interrupts.setCompareLine(0x1FF + 0x101, 5)) << "nine bits";
    EXPECT_EQ(interrupts.compareLine(), 0x100);
    EXPECT_FALSE(interrupts.setCompareLine(0x100, 6)) << "unchanged";
    interrupts.forgetSample();
    EXPECT_EQ(interrupts.lineStartTarget(6), 0x100);
}
