// The light-pen latch: the falling edge of the LP input, the X and Y it takes, once a frame, the
// re-arm at the start of a frame and the two sources of the input (CIA1's PB4 and joystick 1's fire).
#include <gtest/gtest.h>

#include "VicFixture.h"
#include "board/CIA1.h"
#include "board/Joystick.h"

namespace {

// The input falls in the processor's cycle `cycle` (the chip standing before it).
void fallAt(VicRig& rig, int line, int cycle) {
    rig.runTo(line, cycle);
    rig.vic.setLightPenInput(true);
}

struct LatchCase {
    VideoMode mode;
    int line, cycle;
    bool taken;
    uint8_t x, y;
};

TEST(VicLightPen, FallingEdgeLatchesTheBeamPositionOrIsLostWhileTheLatchIsHeld) {
    for (const LatchCase& c : {LatchCase{VideoMode::PAL, 100, 20, true, 0x1E, 100},
                               LatchCase{VideoMode::PAL, 100, 0, true, 0xCA, 100},
                               LatchCase{VideoMode::PAL, 100, 12, true, 0xFA, 100},
                               LatchCase{VideoMode::PAL, 100, 13, true, 0x02, 100},
                               LatchCase{VideoMode::PAL, 311, 0, true, 0xCA, 0x37},
                               LatchCase{VideoMode::PAL, 311, 1, false, 0, 0},
                               LatchCase{VideoMode::PAL, 0, 1, true, 0xD1, 0},  // held, but low as the latch re-arms
                               LatchCase{VideoMode::PAL, 0, 2, true, 0xD2, 0},
                               LatchCase{VideoMode::NTSC, 100, 20, true, 0x1E, 100},
                               LatchCase{VideoMode::NTSC, 100, 0, true, 0xCE, 100},
                               LatchCase{VideoMode::NTSC, 262, 1, false, 0, 0}}) {
        VicRig rig(c.mode);
        fallAt(rig, 5, 0);  // spend this frame's trigger, then start a fresh frame
        rig.vic.setLightPenInput(false);
        rig.vic.writeRegister(0xD019, 0x0F);
        rig.vic.lightPen.writeX(0);
        rig.vic.lightPen.writeY(0);
        rig.runTo(1, 0);
        fallAt(rig, c.line, c.cycle);
        rig.vic.tick(1);
        EXPECT_EQ((rig.vic.readRegister(0xD019) & 0x08) != 0, c.taken) << c.line << "," << c.cycle;
        EXPECT_EQ(rig.vic.readRegister(0xD013), c.x) << c.line << "," << c.cycle;
        EXPECT_EQ(rig.vic.readRegister(0xD014), c.y) << c.line << "," << c.cycle;
    }
}

TEST(VicLightPen, OnceAFrameAndReArmedWithTheNextFrame) {
    VicRig rig;
    fallAt(rig, 100, 20);
    rig.vic.setLightPenInput(false);
    rig.vic.writeRegister(0xD019, 0x08);
    fallAt(rig, 150, 30);  // a second edge in the same frame is not taken
    rig.vic.setLightPenInput(false);
    EXPECT_EQ(rig.vic.readRegister(0xD019) & 0x08, 0);
    EXPECT_EQ(rig.vic.readRegister(0xD014), 100);
    fallAt(rig, 50, 30);  // the next frame takes one again
    EXPECT_EQ(rig.vic.readRegister(0xD019) & 0x08, 0x08);
    EXPECT_EQ(rig.vic.readRegister(0xD014), 50);
}

TEST(VicLightPen, InputLowAsTheLatchReArmsTriggersThenAndALevelAloneDoesNotAgain) {
    struct Case {
        int fallLine, fallCycle;
        int riseLine, riseCycle;
        bool taken;
    };
    // Falling while the latch is held: taken as it re-arms (line 0, cycle 1) if the input is low
    // then, at 2 pixels before cycle 2's X.
    for (const Case& c : {Case{311, 55, 0, 2, true}, Case{311, 54, 0, 1, false}, Case{0, 1, 0, 3, true}}) {
        VicRig rig;
        fallAt(rig, 200, 10);  // this frame's trigger is spent
        rig.vic.setLightPenInput(false);
        rig.vic.writeRegister(0xD019, 0x0F);
        fallAt(rig, c.fallLine, c.fallCycle);
        rig.runTo(c.riseLine, c.riseCycle);
        rig.vic.setLightPenInput(false);
        rig.vic.tick(1);
        EXPECT_EQ((rig.vic.readRegister(0xD019) & 0x08) != 0, c.taken) << c.fallLine << "," << c.fallCycle;
        if (c.taken) {
            EXPECT_EQ(rig.vic.readRegister(0xD013), 0xD1);
            EXPECT_EQ(rig.vic.readRegister(0xD014), 0);
        }
    }
}

// CIA1's PB4 driven low and joystick 1's fire button both pull the LP input down.
TEST(VicLightPen, Cia1PortBBit4AndJoystickOneFireBothTrigger) {
    enum class Source { PortOutput, Joystick, OtherBit };
    for (Source source : {Source::PortOutput, Source::Joystick, Source::OtherBit}) {
        VicRig rig;
        CIA1 cia;
        Joystick one(1);
        cia.vic = &rig.vic;
        rig.vic.lightPenSource = &cia;
        cia.reset();
        cia.attachJoystick(&one);
        rig.runTo(100, 20);
        if (source == Source::Joystick) {
            one.setState(0xEF);
            cia.updateLightPen();
        } else {
            // The value first: the reset leaves the port register 0, which would drive PB4 low.
            cia.writeRegister(0xDC01, source == Source::PortOutput ? 0xEF : 0xF7);
            cia.writeRegister(0xDC03, 0xFF);
        }
        const bool expected = source != Source::OtherBit;
        EXPECT_EQ((rig.vic.readRegister(0xD019) & 0x08) != 0, expected) << int(source);
        if (expected) { EXPECT_EQ(rig.vic.readRegister(0xD014), 100); }
    }
}

}  // namespace

// The latch's state travels with a saved state: a latch that took this frame's trigger stays
// spent, and an input held low is no new edge. Files from before it was saved take the latch from
// the light-pen interrupt flag.
TEST(VicLightPen, LatchStateSurvivesSaveAndLoad) {
    for (const bool latched : {false, true}) {
        for (const bool low : {false, true}) {
            VicRig a;
            a.runTo(100, 20);
            VicRig b;
            ASSERT_TRUE(loadBytes(b.vic, editedSaveBytes(a.vic, [&](VicRegisterChunk&, VicRuntimeChunk& c) {
                c.lightPenLatched = latched;
                c.lightPenLow = low;
            })));
            EXPECT_EQ(b.vic.lightPen.latchedThisFrame(), latched);
            EXPECT_EQ(b.vic.lightPen.inputLow(), low);
            b.vic.setLightPenInput(true);
            EXPECT_EQ((b.vic.readRegister(0xD019) & 0x08) != 0, !latched && !low) << latched << low;
        }
    }
}

TEST(VicLightPen, VersionThreeFilesLoadWithTheLatchFromTheInterruptFlag) {
    for (const bool flagged : {false, true}) {
        VicRig a;
        a.runTo(100, 20);
        if (flagged) a.vic.setLightPenInput(true);
        a.vic.setLightPenInput(false);
        std::vector<uint8_t> bytes = saveBytes(a.vic);
        // Drop the light-pen byte that ends "VICX" and mark the chunk as version 3.
        const uint32_t vic0Length = bytes[12] | bytes[13] << 8 | bytes[14] << 16 | uint32_t(bytes[15]) << 24;
        const size_t vicx = 16 + vic0Length;
        ASSERT_EQ(vicx + 8 + (bytes[vicx + 4] | bytes[vicx + 5] << 8 | bytes[vicx + 6] << 16), bytes.size());
        const uint32_t length = bytes[vicx + 4] | bytes[vicx + 5] << 8 | bytes[vicx + 6] << 16;
        bytes.pop_back();
        bytes[vicx + 4] = uint8_t(length - 1);
        bytes[vicx + 5] = uint8_t((length - 1) >> 8);
        bytes[vicx + 6] = uint8_t((length - 1) >> 16);
        bytes[vicx + 8] = 3;
        VicRig b;
        if (!flagged) {
            // The latch spent before the load: the file's flag decides.
            b.runTo(100, 20);
            b.vic.setLightPenInput(true);
            b.vic.setLightPenInput(false);
            ASSERT_TRUE(b.vic.lightPen.latchedThisFrame());
        }
        ASSERT_TRUE(loadBytes(b.vic, bytes));
        EXPECT_EQ(b.vic.lightPen.latchedThisFrame(), flagged);
        EXPECT_FALSE(b.vic.lightPen.inputLow());
    }
}
