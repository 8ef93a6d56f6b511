// Steps between events only move the early CIAs' counters. These tests hold that shortcut to the
// full step: a chip whose every step runs in full (a harmless register read before each step wakes
// it) and a chip left alone must agree cycle for cycle on timers, time of day and interrupt output.
#include <gtest/gtest.h>

#include <cstdint>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "board/Memory.h"
#include "cpu/CPU.h"
#include "cpu/IRQLine.h"

namespace {

// Steps of 1 to 7 cycles, as the run loop takes them, past several tenths of a second.
constexpr uint32_t kRunCycles = 330000;

uint32_t stepLength(uint32_t step) { return 1 + (step * 5 + step / 3) % 7; }

template <class Chip>
void startTimers(Chip& chip, uint16_t base, uint8_t controlB) {
    chip.writeRegister(static_cast<uint16_t>(base + 4), 0xE8);  // timer A latch 1000
    chip.writeRegister(static_cast<uint16_t>(base + 5), 0x03);
    chip.writeRegister(static_cast<uint16_t>(base + 6), 0x09);  // timer B latch 777
    chip.writeRegister(static_cast<uint16_t>(base + 7), 0x03);
    chip.writeRegister(static_cast<uint16_t>(base + 13), 0x83);  // both timers interrupt
    chip.writeRegister(static_cast<uint16_t>(base + 14), 0x11);
    chip.writeRegister(static_cast<uint16_t>(base + 15), controlB);
}

struct Cia1Pair {
    IRQLine wokenIrq, quietIrq;
    CIA1 woken, quiet;
    Cia1Pair() {
        woken.irqLine = &wokenIrq;
        quiet.irqLine = &quietIrq;
        for (CIA1* chip : {&woken, &quiet}) {
            chip->reset();
            chip->setVideoMode(VideoMode::PAL);
        }
    }
    // Steps both chips; the woken one reads DDRA first, which changes nothing but the shortcut.
    void step(uint32_t cycles) {
        woken.readRegister(0xDC02);
        woken.tick(cycles);
        quiet.tick(cycles);
    }
    void expectSame(uint32_t at) const {
        ASSERT_EQ(woken.timerA, quiet.timerA) << "cycle " << at;
        ASSERT_EQ(woken.timerB, quiet.timerB) << "cycle " << at;
        ASSERT_EQ(woken.icr.flags, quiet.icr.flags) << "cycle " << at;
        ASSERT_EQ(wokenIrq.sourceMask, quietIrq.sourceMask) << "cycle " << at;
        ASSERT_EQ(woken.tod.time, quiet.tod.time) << "cycle " << at;
        ASSERT_EQ(woken.tod.cycles, quiet.tod.cycles) << "cycle " << at;
    }
};

TEST(EarlyCiaQuietSteps, Cia1AgreesWithFullStepsOverTimersTenthsAndOneShots) {
    // Timer B counting cycles continuously, then as a one-shot (it stops after its first underflow).
    for (const uint8_t controlB : {uint8_t(0x11), uint8_t(0x19)}) {
        SCOPED_TRACE(int(controlB));
        Cia1Pair pair;
        for (CIA1* chip : {&pair.woken, &pair.quiet}) startTimers(*chip, 0xDC00, controlB);
        uint32_t done = 0;
        for (uint32_t step = 0; done < kRunCycles; ++step) {
            const uint32_t cycles = stepLength(step);
            pair.step(cycles);
            done += cycles;
            pair.expectSame(done);
            // Every so often both acknowledge, as an interrupt handler would.
            if (step % 500 == 499) {
                pair.woken.readRegister(0xDC0D);
                pair.quiet.readRegister(0xDC0D);
            }
        }
        EXPECT_GE(pair.quiet.tod.time[0], 3) << "the run crosses several tenths";
    }
}

// PLAY pressed with the motor on starts the datasette at the very next step, even in the middle of
// a long stretch of counting-only steps.
TEST(EarlyCiaQuietSteps, Cia1StartsTheDatasetteAtTheNextStepAfterPlay) {
    Memory memory;
    CIA1 chip;
    chip.memory = &memory;
    chip.reset();
    chip.setVideoMode(VideoMode::PAL);
    memory.port.latch = 0x00;  // motor on
    for (int i = 0; i < 100; ++i) chip.tick(1);
    EXPECT_FALSE(chip.tape.active);
    memory.port.cassetteSense = true;
    chip.tick(1);
    EXPECT_TRUE(chip.tape.active);
}

TEST(EarlyCiaQuietSteps, Cia2AgreesWithFullStepsWhateverTimerBCounts) {
    // Timer B counting cycles, one-shot, and counting timer A's underflows.
    for (const uint8_t controlB : {uint8_t(0x11), uint8_t(0x19), uint8_t(0x51)}) {
        SCOPED_TRACE(int(controlB));
        CPU wokenCpu, quietCpu;
        CIA2 woken, quiet;
        woken.cpu = &wokenCpu;
        quiet.cpu = &quietCpu;
        for (CIA2* chip : {&woken, &quiet}) {
            chip->reset();
            chip->setVideoMode(VideoMode::PAL);
            startTimers(*chip, 0xDD00, controlB);
        }
        uint32_t done = 0;
        for (uint32_t step = 0; done < kRunCycles; ++step) {
            const uint32_t cycles = stepLength(step);
            woken.readRegister(0xDD02);
            woken.tick(cycles);
            quiet.tick(cycles);
            done += cycles;
            ASSERT_EQ(woken.timerA, quiet.timerA) << "cycle " << done;
            ASSERT_EQ(woken.timerB, quiet.timerB) << "cycle " << done;
            ASSERT_EQ(woken.icr.flags, quiet.icr.flags) << "cycle " << done;
            ASSERT_EQ(woken.nmiOutput, quiet.nmiOutput) << "cycle " << done;
            ASSERT_EQ(woken.tod.time, quiet.tod.time) << "cycle " << done;
            if (step % 500 == 499) {
                woken.readRegister(0xDD0D);
                quiet.readRegister(0xDD0D);
            }
        }
        EXPECT_GE(quiet.tod.time[0], 3);
    }
}

}  // namespace
