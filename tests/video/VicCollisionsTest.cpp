// The collision unit through its own interface: the latches and the interrupt of the first
// collision, the 12-pixel delay of the collisions the look-ahead schedules, the read that clears a
// latch 12 pixels into the next cycle, and collisions found over a sprite unit's planes and a
// graphics foreground.
#include <gtest/gtest.h>

#include <array>
#include <bitset>

#include "VicUnitBench.h"
#include "video/VicCollisions.h"

namespace {

constexpr int kLine = 101;
constexpr int kCycles = 63;

int32_t frameCycle(int cycle) { return int32_t(kLine) * kCycles + cycle; }

} // namespace

// Outside a look-ahead a collision reaches its latch at once; only one that finds the latch empty
// raises the interrupt (sprite-sprite bit 2, sprite-background bit 1). A read returns the latch and
// clears it, so the next collision raises the interrupt again.
TEST(VicCollisions, TheFirstCollisionRaisesTheInterruptAndAReadClears) {
    for (const auto& [kind, interrupt] : {std::pair{VicCollisions::SpriteSprite, uint8_t(0x04)},
                                         std::pair{VicCollisions::SpriteBackground, uint8_t(0x02)}}) {
        VicCollisions collisions;
        collisions.reset();
        collisions.collide(kind, 0x03, kLine, 100, 40, nullptr);
        EXPECT_EQ(collisions.latch(kind), 0x03);
        EXPECT_EQ(collisions.takeInterrupts(), interrupt);
        collisions.collide(kind, 0x04, kLine, 120, 40, nullptr);
        EXPECT_EQ(collisions.latch(kind), 0x07);
        EXPECT_EQ(collisions.takeInterrupts(), 0) << "the latch was not empty";
        EXPECT_EQ(collisions.record(kind).newlySet, 0x04);
        EXPECT_EQ(collisions.record(kind).firstX, 120);
        EXPECT_EQ(collisions.read(kind, frameCycle(50)), 0x07);
        EXPECT_EQ(collisions.latch(kind), 0x00);
        collisions.collide(kind, 0x01, kLine + 1, 100, 40, nullptr);
        EXPECT_EQ(collisions.takeInterrupts(), interrupt);
    }
}

// A collision foreseen at frame x reaches its latch 12 pixels after the pixel shows, in the cycle
// (x + 105) / 8 (frame x 0 is line pixel 93). ef2-inst4c: sprites meeting from frame x 14 are seen
// by a read in cycle 15, those from x 15 a cycle later.
TEST(VicCollisions, ForeseenCollisionReachesTheLatchTwelvePixelsAfterItsPixel) {
    struct Case {
        int x;
        VicCollisions::Kind kind;
        int cycle;
    };
    for (const Case& tc : {Case{107, VicCollisions::SpriteSprite, 26}, Case{207, VicCollisions::SpriteSprite, 39},
                           Case{111, VicCollisions::SpriteBackground, 27}, Case{14, VicCollisions::SpriteSprite, 14},
                           Case{15, VicCollisions::SpriteSprite, 15}}) {
        VicCollisions collisions;
        collisions.reset();
        collisions.beginForesight(false, VicCollisions::kForeseeSprites | VicCollisions::kForeseeBackground);
        collisions.collide(tc.kind, 0x03, kLine, tc.x, 10, nullptr);
        collisions.endForesight();
        EXPECT_EQ(collisions.latch(tc.kind), 0) << tc.x << ": scheduled, not raised";
        const std::bitset<72> scheduled = collisions.takeScheduled();
        EXPECT_EQ(scheduled.count(), 1u) << tc.x;
        EXPECT_TRUE(scheduled.test(size_t(tc.cycle))) << tc.x;
        collisions.apply(tc.cycle - 1, kLine, nullptr);
        EXPECT_EQ(collisions.latch(tc.kind), 0) << tc.x;
        collisions.apply(tc.cycle, kLine, nullptr);
        EXPECT_EQ(collisions.latch(tc.kind), 0x03) << tc.x;
        EXPECT_NE(collisions.takeInterrupts(), 0) << tc.x;
    }
}

// The first look-ahead of a line sets what is already due in the cycle it runs in; a later one (after
// a write or a read) leaves what is past to the one before it and drops what the first scheduled from
// its cycle on.
TEST(VicCollisions, LaterLookAheadReplacesOnlyWhatIsStillToCome) {
    VicCollisions collisions;
    collisions.reset();
    collisions.beginForesight(false, VicCollisions::kForeseeSprites);
    collisions.collide(VicCollisions::SpriteSprite, 0x01, kLine, 20, 20, nullptr); // due in 15: set in 20
    collisions.collide(VicCollisions::SpriteSprite, 0x02, kLine, 200, 20, nullptr); // due in 38
    collisions.endForesight();
    EXPECT_TRUE(collisions.takeScheduled().test(20));
    EXPECT_EQ(collisions.foreseen(), VicCollisions::kForeseeSprites);

    collisions.forgetFrom(30, VicCollisions::kForeseeSprites, VicCollisions::kForeseeSprites);
    collisions.beginForesight(true, VicCollisions::kForeseeSprites);
    collisions.collide(VicCollisions::SpriteSprite, 0x10, kLine, 20, 30, nullptr); // past: the first one's
    collisions.collide(VicCollisions::SpriteSprite, 0x20, kLine, 210, 30, nullptr); // due in 39
    collisions.endForesight();
    uint8_t seen = 0;
    for (int c = 0; c < kCycles; ++c) {
        collisions.apply(c, kLine, nullptr);
        if (c == 20) { EXPECT_EQ(collisions.latch(VicCollisions::SpriteSprite), 0x01); }
        seen = collisions.latch(VicCollisions::SpriteSprite);
    }
    EXPECT_EQ(seen, 0x21) << "the first look-ahead's collision from cycle 30 on is dropped";
}

// A read clears the latch 12 pixels into the cycle after it: a collision arriving in the read's own
// cycle or in the first half of the next is lost, one arriving later stays. Frame x 111 arrives in
// the first half of cycle 27, frame x 107 in the second half of cycle 26.
TEST(VicCollisions, ReadClearsTheLatchTwelvePixelsIntoTheNextCycle) {
    struct Case {
        int x;
        int readAt;    // the read is made while the chip stands before this cycle
        uint8_t read;  // what it returns
        uint8_t after; // what the latch holds once the line is over
    };
    const Case cases[] = {
        {111, 28, 0x03, 0x00}, {111, 27, 0x00, 0x00}, {111, 26, 0x00, 0x00}, {111, 25, 0x00, 0x03},
        {107, 27, 0x03, 0x00}, {107, 26, 0x00, 0x00}, {107, 25, 0x00, 0x03},
    };
    for (const Case& tc : cases) {
        VicCollisions collisions;
        collisions.reset();
        collisions.beginForesight(false, VicCollisions::kForeseeSprites);
        collisions.collide(VicCollisions::SpriteSprite, 0x03, kLine, tc.x, 15, nullptr);
        collisions.endForesight();
        for (int c = 15; c < kCycles; ++c) {
            if (c == tc.readAt) {
                EXPECT_EQ(collisions.read(VicCollisions::SpriteSprite, frameCycle(c)), tc.read) << tc.x << " " << tc.readAt;
            }
            collisions.apply(c, kLine, nullptr);
        }
        EXPECT_EQ(collisions.latch(VicCollisions::SpriteSprite), tc.after) << tc.x << " " << tc.readAt;
    }
}

// Sprite-sprite collisions wherever two sprites are opaque on the same pixel (from the first of
// them), sprite-background ones wherever a sprite is opaque over the graphics foreground.
TEST(VicCollisions, FoundWhereSpritesMeetEachOtherOrTheForeground) {
    SpriteBench bench;
    bench.fill(0x80, 0xFF, 0xFF, 0xFF);
    bench.place(0, 100, 100, 0x80); // frame x 107-130
    bench.place(5, 110, 100, 0x80); // frame x 117-140
    bench.place(6, 200, 100, 0x80); // alone
    bench.runLines(100, 101);
    VicCollisions collisions;
    collisions.reset();
    collisions.collideSprites(bench.unit, 101, 0, 504, 63, nullptr);
    EXPECT_EQ(collisions.latch(VicCollisions::SpriteSprite), 0x21);
    EXPECT_EQ(collisions.record(VicCollisions::SpriteSprite).firstX, 117);

    std::array<uint8_t, VicTiming::kFrameWidth> foreground{};
    for (int x = 135; x < 143; ++x) foreground[size_t(x)] = 1;
    collisions.collideBackground(bench.unit.present(), foreground.data(), 101, 0, VicTiming::kFrameWidth, 63, nullptr);
    EXPECT_EQ(collisions.latch(VicCollisions::SpriteBackground), 0x20);
    EXPECT_EQ(collisions.record(VicCollisions::SpriteBackground).firstX, 135);
}
