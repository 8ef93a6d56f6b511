#include <gtest/gtest.h>

#include "board/CIATimeOfDay.h"

namespace {

// A running clock set through its registers (hours first: the tenths write starts it).
CIATimeOfDay runningClock(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t tenths) {
    CIATimeOfDay tod;
    tod.reset();
    tod.writeRegister(0xB, hours);
    tod.writeRegister(0xA, minutes);
    tod.writeRegister(0x9, seconds);
    tod.writeRegister(0x8, tenths);
    return tod;
}

// Ticks of the input until the next tenth (60 Hz: six of them).
void passTenth(CIATimeOfDay& tod) {
    for (int tick = 0; tick < 6; ++tick) tod.inputTick(false);
}

TEST(CIATimeOfDayUnit, ResetHoldsOneOClockStopped) {
    CIATimeOfDay tod;
    tod.reset();
    EXPECT_EQ(tod.time, (TodTime{0, 0, 0, 0x01}));
    EXPECT_TRUE(tod.stopped);
    passTenth(tod);
    EXPECT_EQ(tod.time.tenths, 0) << "a stopped clock does not count";
}

// The BCD carries, including the hour that flips PM at 11 -> 12 and the 12 -> 1 wrap.
TEST(CIATimeOfDayUnit, CarriesRunThroughTheBcdDigitsAndFlipPmAtTwelve) {
    const struct {
        TodTime from;
        TodTime to;
    } cases[] = {
        {{0x09, 0x59, 0x59, 0x09}, {0x00, 0x00, 0x00, 0x10}},
        {{0x09, 0x59, 0x59, 0x11}, {0x00, 0x00, 0x00, 0x92}},
        {{0x09, 0x59, 0x59, 0x92}, {0x00, 0x00, 0x00, 0x81}},
        {{0x09, 0x09, 0x00, 0x01}, {0x00, 0x10, 0x00, 0x01}},
    };
    for (const auto& c : cases) {
        // An hours write of 12 flips the PM bit it stores, so write the flipped value for 12.
        const uint8_t hoursWritten = (c.from.hours & 0x1F) == 0x12 ? c.from.hours ^ 0x80 : c.from.hours;
        CIATimeOfDay tod = runningClock(hoursWritten, c.from.minutes, c.from.seconds, c.from.tenths);
        ASSERT_EQ(tod.time, c.from);
        passTenth(tod);
        EXPECT_EQ(tod.time, c.to);
    }
}

TEST(CIATimeOfDayUnit, TheFiftyHertzDividerPassesATenthEveryFifthTick) {
    CIATimeOfDay tod = runningClock(0x01, 0, 0, 0);
    for (int tick = 0; tick < 4; ++tick) tod.inputTick(true);
    EXPECT_EQ(tod.time.tenths, 0);
    tod.inputTick(true);
    EXPECT_EQ(tod.time.tenths, 1);
}

// Reading the hours freezes the read-out until the tenths are read; the clock runs on behind it.
TEST(CIATimeOfDayUnit, AnHoursReadFreezesTheReadOutUntilTheTenths) {
    CIATimeOfDay tod = runningClock(0x01, 0x00, 0x00, 0x09);
    EXPECT_EQ(tod.readRegister(0xB), 0x01);
    passTenth(tod);
    EXPECT_EQ(tod.readRegister(0x9), 0x00) << "frozen";
    EXPECT_EQ(tod.readRegister(0x8), 0x09) << "frozen, and this read releases it";
    EXPECT_EQ(tod.readRegister(0x9), 0x01) << "live again";
}

// The alarm flag comes once when the two become equal, again only after they differed.
TEST(CIATimeOfDayUnit, TheAlarmFiresOnceWhenTheClockReachesIt) {
    CIATimeOfDay tod = runningClock(0x01, 0, 0, 0);
    tod.alarmWriteSelect = true;
    EXPECT_FALSE(tod.writeRegister(0x8, 0x01));
    EXPECT_FALSE(tod.writeRegister(0xB, 0x01));
    tod.alarmWriteSelect = false;
    bool fired = false;
    for (int tick = 0; tick < 6; ++tick) fired |= tod.inputTick(false);
    EXPECT_TRUE(fired);
    EXPECT_FALSE(tod.writeRegister(0x8, 0x01)) << "still equal: no second flag";
    EXPECT_FALSE(tod.writeRegister(0x8, 0x02));
    EXPECT_TRUE(tod.writeRegister(0x8, 0x01)) << "a write that makes them equal again fires";
}

TEST(CIATimeOfDayUnit, TheVideoModePicksTheInputPeriodAndQuietCyclesStopShortOfATick) {
    CIATimeOfDay tod;
    tod.reset();
    tod.setVideoMode(VideoMode::PAL);
    EXPECT_EQ(tod.period, CIATimeOfDay::kInputPeriodPal);
    EXPECT_EQ(tod.cyclesBeforeInputTick(), CIATimeOfDay::kInputPeriodPal - 1);
    tod.countQuietly(tod.cyclesBeforeInputTick());
    EXPECT_EQ(tod.cyclesBeforeInputTick(), 0u);
    EXPECT_TRUE(tod.cycle()) << "the next cycle is the input tick";
}

}  // namespace
