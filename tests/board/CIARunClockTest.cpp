// The run loop clocks a quiet CIA lazily: it is caught up when the loop's clock reaches the chip's
// deadline or when anything reaches the chip. A chip clocked that way must agree with one ticked every
// cycle on every read, every interrupt and every counter, whatever the program does to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "board/CIARunClock.h"

namespace {

struct Access {
    uint8_t reg;
    int value;  // -1: a read
};

// What the program does: control words that start, stop, one-shot, force-load and chain the timers,
// latches short and long, masks, time-of-day writes and reads, serial bytes.
const std::vector<Access> kAccesses = {
    {0x4, 0x20}, {0x5, 0x00}, {0x4, 0xFF}, {0x5, 0x4F}, {0x6, 0x10}, {0x7, 0x00}, {0x6, 0x00},
    {0x7, 0x30}, {0xE, 0x01}, {0xE, 0x11}, {0xE, 0x09}, {0xE, 0x00}, {0xE, 0x41}, {0xE, 0x03},
    {0xE, 0x07}, {0xE, 0x81}, {0xF, 0x01}, {0xF, 0x41}, {0xF, 0x09}, {0xF, 0x00}, {0xF, 0x11},
    {0xF, 0x80}, {0xD, 0x83}, {0xD, 0x7F}, {0xD, 0x84}, {0xD, 0x88}, {0xC, 0x55}, {0xB, 0x01},
    {0xA, 0x00}, {0x9, 0x00}, {0x8, 0x00}, {0x8, 0x05}, {0x2, 0xFF}, {0x3, 0xC0}, {0x4, -1},
    {0x5, -1},   {0x6, -1},   {0x7, -1},   {0x8, -1},   {0x9, -1},   {0xA, -1},   {0xB, -1},
    {0xC, -1},   {0xD, -1},   {0xD, -1},   {0xE, -1},   {0xF, -1},
};

template <class Chip>
void expectSame(Chip& lazy, Chip& reference, const std::string& where) {
    lazy.settle();
    ASSERT_EQ(lazy.timerA.counter, reference.timerA.counter) << where;
    ASSERT_EQ(lazy.timerB.counter, reference.timerB.counter) << where;
    ASSERT_EQ(lazy.interrupts.flags, reference.interrupts.flags) << where;
    ASSERT_EQ(lazy.timerA.control, reference.timerA.control) << where;
    ASSERT_EQ(lazy.timerB.control, reference.timerB.control) << where;
    ASSERT_EQ(lazy.timeOfDay.cycleAccumulator, reference.timeOfDay.cycleAccumulator) << where;
    ASSERT_TRUE(lazy.timeOfDay.time == reference.timeOfDay.time) << where;
    ASSERT_EQ(lazy.portBOutputs(), reference.portBOutputs()) << where;
    ASSERT_EQ(lazy.serial.shiftCount, reference.serial.shiftCount) << where;
}

// Frames of the run loop: steps of 1 to 3 cycles (now and then a longer one, as an instruction
// without micro-ops takes), the lazy chip caught up at its deadline, the reference ticked every
// step; between steps a program access now and then, after gaps short and long.
template <class Chip>
void runScript(uint32_t seed) {
    Chip lazy;
    Chip reference;
    lazy.reset();
    reference.reset();
    lazy.setVideoMode(VideoMode::PAL);
    reference.setVideoMode(VideoMode::PAL);
    std::mt19937 rng(seed);
    CIARunClock clock;
    for (int frame = 0; frame < 12; ++frame) {
        clock = CIARunClock{};
        lazy.bindRunClock(&clock);
        uint64_t nextAccess = 0;
        while (clock.now < 19656) {
            if (clock.now >= nextAccess) {
                const Access& access = kAccesses[rng() % kAccesses.size()];
                const std::string where = "seed " + std::to_string(seed) + " frame " + std::to_string(frame) +
                                          " cycle " + std::to_string(clock.now) + " reg " +
                                          std::to_string(access.reg);
                if (access.value < 0) {
                    ASSERT_EQ(lazy.readRegister(access.reg), reference.readRegister(access.reg)) << where;
                } else {
                    lazy.writeRegister(access.reg, static_cast<uint8_t>(access.value));
                    reference.writeRegister(access.reg, static_cast<uint8_t>(access.value));
                }
                ASSERT_EQ(lazy.interruptPending(), reference.interruptPending()) << where;
                const uint32_t kind = rng() % 8;
                nextAccess = clock.now + (kind < 4 ? 1 + rng() % 8 : kind < 7 ? rng() % 400 : rng() % 30000);
            }
            const uint32_t step = rng() % 50 == 0 ? 2 + rng() % 6 : 1 + rng() % 3 / 2;
            clock.now += step;
            lazy.clock(clock.now, step);
            reference.tick(step);
        }
        lazy.bindRunClock(nullptr);
        expectSame(lazy, reference, "seed " + std::to_string(seed) + " end of frame " + std::to_string(frame));
    }
}

TEST(CIARunClock, LazyCia1AgreesWithTickingEachCycle) {
    for (uint32_t seed = 1; seed <= 24; ++seed) runScript<CIA1>(seed);
}

TEST(CIARunClock, LazyCia2AgreesWithTickingEachCycle) {
    for (uint32_t seed = 101; seed <= 124; ++seed) runScript<CIA2>(seed);
}

// A chip reached between two catch-ups stands where one ticked every cycle stands, and a woken chip
// runs again from the next cycle.
TEST(CIARunClock, AnAccessCatchesUpAndWakesTheChip) {
    CIA2 lazy;
    CIA2 reference;
    for (CIA2* chip : {&lazy, &reference}) {
        chip->reset();
        chip->writeRegister(0x4, 0x00);
        chip->writeRegister(0x5, 0x40);
        chip->writeRegister(0xE, 0x01);
    }
    CIARunClock clock;
    lazy.bindRunClock(&clock);
    for (int i = 0; i < 10; ++i) {
        clock.now += 1;
        lazy.clock(clock.now, 1);
        reference.tick(1);
    }
    ASSERT_GT(lazy.quietUntil(), clock.now + 1000);  // counting quietly now
    clock.now += 500;
    reference.tick(500);
    EXPECT_EQ(lazy.readRegister(0x4), reference.readRegister(0x4));
    EXPECT_EQ(lazy.readRegister(0x5), reference.readRegister(0x5));
    lazy.writeRegister(0xD, 0x81);
    EXPECT_EQ(lazy.quietUntil(), clock.now + 1);
    lazy.bindRunClock(nullptr);
}

}  // namespace
