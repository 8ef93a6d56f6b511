// Cycle tables of the 6526 measured on real machines (original chip), replayed with the processor's
// access pattern: the run loop lets the processor make its access of a cycle, then ticks the chips
// one cycle. A store in cycle W and a load in cycle W+4 are what `STA abs : LDA abs` do.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/CIA6526.h"

namespace {

class BareCIA final : public CIA6526 {
public:
    void tickDevices(uint32_t) override {}
    int chipIndex() const override { return 1; }
    std::string_view chipName() const override { return "CIA1"; }
    uint8_t readPortA() override { return static_cast<uint8_t>(pra | ~ddra); }
    uint8_t readPortB() override { return portBOutputs(); }
    void setInterruptOutput(bool asserted) override { output = asserted; }
    TraceTimestamp logTimestamp() const override { return {}; }
    bool output = false;
};

constexpr uint8_t TALO = 4, TAHI = 5, TBLO = 6, TBHI = 7, SDR = 12, ICR = 13, CRA = 14, CRB = 15, PRB = 1;

// A chip and a cycle counter: an access in cycle c happens after the chip has been ticked up to c.
struct Rig {
    BareCIA cia;
    uint32_t now = 0;
    Rig() { cia.reset(); }
    void runTo(uint32_t cycle) {
        while (now < cycle) {
            cia.tick(1);
            ++now;
        }
    }
    void write(uint32_t cycle, uint8_t reg, uint8_t value) {
        runTo(cycle);
        cia.writeRegister(reg, value);
    }
    uint8_t read(uint32_t cycle, uint8_t reg) {
        runTo(cycle);
        return cia.readRegister(reg);
    }
    // The interrupt output as the processor samples it in this cycle.
    bool outputAt(uint32_t cycle) {
        runTo(cycle);
        return cia.output;
    }
};

// Timer A (or B) with counter `counter` and latch `latch`, stopped; ready for a write in cycle 100.
void prepareStopped(Rig& rig, uint8_t lowReg, uint16_t counter, uint16_t latch) {
    rig.write(10, lowReg, counter & 0xFF);
    rig.write(14, static_cast<uint8_t>(lowReg + 1), counter >> 8);  // loads the stopped counter
    rig.write(18, lowReg, latch & 0xFF);                             // latch only
    rig.write(22, static_cast<uint8_t>(lowReg + 1), latch >> 8);
    // The second high-byte write loaded the counter again; put the counter back.
    if ((latch >> 8) != (counter >> 8) || (latch & 0xFF) != (counter & 0xFF)) {
        rig.write(26, lowReg, counter & 0xFF);
        rig.write(30, static_cast<uint8_t>(lowReg + 1), counter >> 8);
        rig.write(34, lowReg, latch & 0xFF);
    }
}

// ---------------------------------------------------------------------------------------------
// Counting pipeline

TEST(CIACycles, CounterAfterAControlWrite) {
    // Counter V = $40, latch L = $10 (same high byte, so only the low latch byte differs); a running
    // timer was started at cycle 50 and counts from 53 on.
    constexpr int V = 0x40, L = 0x10, counted = -1, held = -2;
    struct Case {
        const char* what;
        bool running;
        uint8_t written;
        int values[4];  // reads in W+1 .. W+4
    };
    const Case cases[] = {
        {"stopped -> START", false, 0x01, {V, V, V - 1, V - 2}},
        {"stopped -> LOAD", false, 0x10, {V, L, L, L}},
        {"stopped -> START+LOAD", false, 0x11, {V, L, L, L - 1}},
        {"running -> START+LOAD", true, 0x11, {counted, L, L, L - 1}},
        {"running -> LOAD only", true, 0x10, {counted, L, L, L}},
        {"running -> STOP", true, 0x00, {counted, counted, held, held}},
    };
    constexpr uint32_t W = 100;
    for (const Case& c : cases) {
        for (int column = 0; column < 4; ++column) {
            SCOPED_TRACE(std::string(c.what) + " read in W+" + std::to_string(column + 1));
            Rig rig;
            rig.write(10, TALO, V);
            rig.write(14, TAHI, 0);
            if (c.running) rig.write(50, CRA, 0x01);
            rig.write(60, TALO, L);
            rig.write(W, CRA, c.written);
            const uint32_t readCycle = W + 1 + static_cast<uint32_t>(column);
            const int runningValue = V - static_cast<int>(readCycle - 52);
            int expected = c.values[column];
            if (expected == counted) expected = runningValue;
            if (expected == held) expected = V - static_cast<int>(W + 2 - 52);
            EXPECT_EQ(rig.read(readCycle, TALO), expected);
        }
    }
}

TEST(CIACycles, SourceSwitchGoesThroughThePipeline) {
    // Started in CNT mode with nothing on CNT; φ2 from W counts in W+3; back to CNT at W+8 still
    // counts in W+9 and W+10.
    Rig rig;
    rig.write(10, TALO, 0xFF);
    rig.write(14, TAHI, 0xFF);
    rig.write(20, CRA, 0x21);
    rig.write(100, CRA, 0x01);
    EXPECT_EQ(rig.read(104, TALO), 0xFD);
    rig.write(108, CRA, 0x21);
    EXPECT_EQ(rig.read(112, TALO), 0xF7);
    EXPECT_EQ(rig.read(200, TALO), 0xF7) << "CNT stays high: no further counts";
}

// Each row: what a read of the counter and of the ICR returns in W+1 .. W+11 after the CR write at W
// (the ICR with the flag enabled; every ICR column is a separate run, as a read clears it).
TEST(CIACycles, UnderflowReloadSequences) {
    struct Case {
        const char* what;
        uint16_t counter, latch;
        uint8_t control;
        uint8_t counterReads[11];
        uint8_t icrReads[11];
    };
    const Case cases[] = {
        {"START, C=5, L=2", 5, 2, 0x01,
         {5, 5, 4, 3, 2, 1, 2, 2, 1, 2, 2},
         {0, 0, 0, 0, 0, 0, 0x01, 0x81, 0x81, 0x81, 0x81}},
        {"START+LOAD, C=9, L=3", 9, 3, 0x11,
         {9, 3, 3, 2, 1, 3, 3, 2, 1, 3, 3},
         {0, 0, 0, 0, 0, 0x01, 0x81, 0x81, 0x81, 0x81, 0x81}},
    };
    constexpr uint32_t W = 100;
    for (const Case& c : cases) {
        for (uint32_t k = 1; k <= 11; ++k) {
            SCOPED_TRACE(std::string(c.what) + " W+" + std::to_string(k));
            Rig counterRig;
            prepareStopped(counterRig, TALO, c.counter, c.latch);
            counterRig.write(W, CRA, c.control);
            EXPECT_EQ(counterRig.read(W + k, TALO), c.counterReads[k - 1]);
            Rig icrRig;
            prepareStopped(icrRig, TALO, c.counter, c.latch);
            icrRig.write(40, ICR, 0x81);
            icrRig.write(W, CRA, c.control);
            EXPECT_EQ(icrRig.read(W + k, ICR), c.icrReads[k - 1]);
        }
    }
}

TEST(CIACycles, ContinuousPeriodIsLatchPlusOneAndLatchZeroUnderflowsEveryCycle) {
    for (uint16_t latch : {0, 1, 2, 7, 19655}) {
        SCOPED_TRACE(latch);
        Rig rig;
        prepareStopped(rig, TALO, latch, latch);
        rig.write(100, CRA, 0x01);
        std::vector<uint32_t> underflows;
        for (uint32_t cycle = 101; underflows.size() < 4 && cycle < 100000; ++cycle) {
            if (rig.read(cycle, ICR) & 0x01) underflows.push_back(cycle);
        }
        ASSERT_EQ(underflows.size(), 4u);
        EXPECT_EQ(underflows[0], latch == 0 ? 102u : 100u + latch + 2) << "first underflow W+C+2";
        for (size_t i = 1; i < underflows.size(); ++i) EXPECT_EQ(underflows[i] - underflows[i - 1], latch + 1u);
        if (latch == 0) { EXPECT_EQ(rig.read(rig.now + 1, TALO), 0); }
    }
}

TEST(CIACycles, StopThatLeavesZeroGivesNoUnderflow) {
    // Counter 3 started at W counts in W+3..W+5 and would underflow at W+5 (W+C+2); stopping at W+3
    // leaves the counts of W+4 and W+5, the last reaching 0 with nothing behind it.
    Rig rig;
    prepareStopped(rig, TALO, 3, 3);
    rig.write(100, CRA, 0x01);
    rig.write(103, CRA, 0x00);
    EXPECT_EQ(rig.read(110, TALO), 0);
    EXPECT_EQ(rig.read(111, ICR), 0x00);
}

TEST(CIACycles, LatchWritesAndTheUnderflowCycle) {
    // A stopped timer's high-byte write loads the counter; a running one's does not; a low byte never.
    Rig rig;
    rig.write(10, TALO, 0x34);
    EXPECT_EQ(rig.read(20, TALO), 0xFF);
    rig.write(24, TAHI, 0x12);
    rig.runTo(30);
    EXPECT_EQ(rig.cia.timerA.counter, 0x1234);
    rig.write(40, CRA, 0x21);  // started on CNT: running for this rule although nothing counts
    rig.write(44, TAHI, 0x56);
    rig.runTo(50);
    EXPECT_EQ(rig.cia.timerA.counter, 0x1234);

    // A latch write in the underflow cycle feeds that very reload.
    Rig underflow;
    prepareStopped(underflow, TALO, 5, 2);
    underflow.write(100, CRA, 0x01);  // underflows at 107
    underflow.write(107, TALO, 0x09);
    EXPECT_EQ(underflow.read(108, TALO), 0x09);
}

// ---------------------------------------------------------------------------------------------
// One-shot

TEST(CIACycles, OneShotClearsStartInTheUnderflowCycleAndHoldsTheLatch) {
    for (uint32_t k : {0u, 1u}) {
        Rig rig;
        prepareStopped(rig, TALO, 5, 3);
        rig.write(100, CRA, 0x09);  // underflow U = 107
        EXPECT_EQ(rig.read(106 + k, CRA), k == 0 ? 0x09 : 0x08);
        EXPECT_EQ(rig.read(120, TALO), 3);
    }
}

TEST(CIACycles, RunModeChangesNearAOneShotUnderflow) {
    // The written value keeps START set. "Stops" = START cleared at U and the latch held; a write in
    // U itself sets START again over the stop, which still flushes the counts already on their way.
    struct Case {
        int writeOffset;  // relative to U
        bool setOneShot;
        int startAfter;     // CR bit 0 in U+2
        int counterAtU6;    // latch 20
    };
    const Case cases[] = {
        {-2, true, 0, 20},  {-1, true, 0, 20},  {0, true, 1, 15},
        {-2, false, 1, 15}, {-1, false, 0, 20}, {0, false, 1, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.writeOffset) + (c.setOneShot ? " set" : " clear"));
        Rig rig;
        prepareStopped(rig, TALO, 20, 20);
        rig.write(100, CRA, c.setOneShot ? 0x01 : 0x09);  // U = 122
        const uint32_t U = 122;
        rig.write(static_cast<uint32_t>(static_cast<int>(U) + c.writeOffset), CRA, c.setOneShot ? 0x09 : 0x01);
        EXPECT_EQ(rig.read(U + 2, CRA) & 0x01, c.startAfter);
        EXPECT_EQ(rig.read(U + 6, TALO), c.counterAtU6);
    }
}

TEST(CIACycles, StartWrittenInTheOneShotUnderflowCycleKeepsItRunning) {
    Rig rig;
    prepareStopped(rig, TALO, 5, 5);
    rig.write(100, CRA, 0x09);  // U = 107
    rig.write(107, CRA, 0x09);
    EXPECT_EQ(rig.read(109, TALO), 5);
    EXPECT_EQ(rig.read(110, TALO), 4) << "counts again from U+3";
    EXPECT_EQ(rig.read(111, CRA), 0x09);
}

// ---------------------------------------------------------------------------------------------
// Force load, cascade, PB6/PB7

// A reset sets both latches to $FFFF and loads them into the counters (a machine just powered on
// reads $FFFF from each). A program that stops a timer and
// writes the high latch byte before the low one loads the counter with the reset's low byte $FF; the
// start with force load that follows runs from the new latch (the NMI of a BRK timing test on
// CIA 2: latch 7 written as $00 then $07, START+LOAD at W, first underflow at W+L+3).
TEST(CIACycles, ResetLatchesAreAllOnes) {
    struct Case {
        const char* what;
        uint8_t lowReg, controlReg, icrEnable;
    };
    const Case cases[] = {{"timer A", TALO, CRA, 0x81}, {"timer B", TBLO, CRB, 0x82}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        EXPECT_EQ(rig.read(5, c.lowReg), 0xFF) << "the reset loads the counter from the latch";
        EXPECT_EQ(rig.read(6, static_cast<uint8_t>(c.lowReg + 1)), 0xFF);
        rig.write(10, c.controlReg, 0x00);
        rig.write(20, static_cast<uint8_t>(c.lowReg + 1), 0x00);
        rig.write(24, c.lowReg, 0x07);
        EXPECT_EQ(rig.read(28, c.lowReg), 0xFF) << "the high-byte write loaded $00FF";
        EXPECT_EQ(rig.read(28, static_cast<uint8_t>(c.lowReg + 1)), 0x00);
        rig.write(30, ICR, c.icrEnable);
        rig.write(100, c.controlReg, 0x11);
        for (uint32_t cycle = 101; cycle <= 110; ++cycle) EXPECT_FALSE(rig.outputAt(cycle)) << cycle;
        EXPECT_TRUE(rig.outputAt(111));
    }
}

TEST(CIACycles, ForceLoadLeavesTheInterruptFlag) {
    Rig rig;
    prepareStopped(rig, TALO, 5, 5);
    rig.write(100, CRA, 0x01);  // underflow at 107
    rig.write(120, CRA, 0x11);
    EXPECT_EQ(rig.read(130, ICR), 0x01);
}

TEST(CIACycles, TimerBCountsTimerAWithPortBOutputs) {
    // Both latches 2; A underflows at U, U+3, U+6, U+9; A pulses PB6, B toggles PB7; only B enabled.
    const uint8_t ta[] = {0x01, 0x02, 0x02, 0x01, 0x02, 0x02, 0x01, 0x02, 0x02, 0x01, 0x02, 0x02};
    const uint8_t tb[] = {0x02, 0x02, 0x02, 0x01, 0x01, 0x01, 0x00, 0x00, 0x02, 0x02, 0x02, 0x02};
    const uint8_t pb[] = {0x80, 0xC0, 0x80, 0x80, 0xC0, 0x80, 0x80, 0xC0, 0x00, 0x00, 0x40, 0x00};
    const uint8_t icr[] = {0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x03, 0x83, 0x83, 0x83};
    auto setUp = [](Rig& rig) {
        prepareStopped(rig, TBLO, 2, 2);
        rig.write(40, TALO, 0x02);
        rig.write(44, TAHI, 0x00);  // A counter 2 at 46
        rig.write(60, PRB, 0x00);
        rig.write(64, 3, 0xFF);  // DDRB all outputs: PB6/PB7 still show the timers
        rig.write(68, ICR, 0x82);
        rig.write(96, CRB, 0x47);   // start, B counts A, PB7 toggle
        rig.write(100, CRA, 0x03);  // start, PB6 pulse: A underflows at 104 = U
    };
    constexpr uint32_t U = 104;
    for (uint32_t i = 0; i < 12; ++i) {
        SCOPED_TRACE("U" + std::to_string(static_cast<int>(i) - 1));
        const uint32_t cycle = U - 1 + i;
        Rig rig;
        setUp(rig);
        rig.runTo(cycle);
        EXPECT_EQ(rig.cia.timerA.counter, ta[i]);
        EXPECT_EQ(rig.cia.timerB.counter, tb[i]);
        EXPECT_EQ(rig.read(cycle, PRB), pb[i]);
        Rig icrRig;
        setUp(icrRig);
        EXPECT_EQ(icrRig.read(cycle, ICR), icr[i]);
    }
}

TEST(CIACycles, PortBTimerOutputEightCyclesAfterStart) {
    // START at W with counter = latch = L, port B read at W+8; -1 = not measured.
    const int toggle[] = {1, 0, -1, -1, 0, 1, 0, 0};  // L = 7 .. 0
    const int pulse[] = {0, 1, 0, 0, 0, 0, 0, 1};
    for (int latch = 7; latch >= 0; --latch) {
        for (bool toggleMode : {true, false}) {
            const int expected = (toggleMode ? toggle : pulse)[7 - latch];
            if (expected < 0) continue;
            SCOPED_TRACE(std::to_string(latch) + (toggleMode ? " toggle" : " pulse"));
            Rig rig;
            prepareStopped(rig, TALO, static_cast<uint16_t>(latch), static_cast<uint16_t>(latch));
            rig.write(100, CRA, toggleMode ? 0x07 : 0x03);
            EXPECT_EQ((rig.read(108, PRB) >> 6) & 1, expected);
        }
    }
}

TEST(CIACycles, PortBBitIsTheRegisterAgainWithoutPbon) {
    Rig rig;
    prepareStopped(rig, TALO, 3, 3);
    rig.write(60, 3, 0x40);
    rig.write(64, PRB, 0x40);
    rig.write(100, CRA, 0x03);
    EXPECT_EQ(rig.read(103, PRB) & 0x40, 0x00) << "pulse mode: low outside the underflow cycle";
    rig.write(110, CRA, 0x01);
    EXPECT_EQ(rig.read(111, PRB) & 0x40, 0x40);
}

// ---------------------------------------------------------------------------------------------
// Interrupt control

// Timer A with counter 5 started at 100: U = 107; the original chip's output follows at U+1.
void underflowAt107(Rig& rig, uint8_t mask = 0x81) {
    prepareStopped(rig, TALO, 5, 5);
    rig.write(40, ICR, mask);
    rig.write(100, CRA, 0x09);
}

TEST(CIACycles, InterruptOutputFollowsTheFlagOneCycleLater) {
    Rig rig;
    underflowAt107(rig);
    EXPECT_FALSE(rig.outputAt(107));
    EXPECT_TRUE(rig.outputAt(108));
    EXPECT_EQ(rig.read(120, ICR), 0x81);
    EXPECT_FALSE(rig.cia.output);
}

TEST(CIACycles, ReadsAroundTheUnderflowCycle) {
    struct Case {
        const char* what;
        std::vector<uint32_t> readCycles;
        std::vector<uint8_t> values;
        bool interrupted;  // the output went active at some point
    };
    const Case cases[] = {
        {"read in U loses the interrupt", {107}, {0x01}, false},
        {"read in U+1 is in time", {108}, {0x81}, true},
        {"reads in U and U+1", {107, 108}, {0x01, 0x80}, false},
        {"read in U-1", {106}, {0x00}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        underflowAt107(rig);
        bool interrupted = false;
        size_t next = 0;
        for (uint32_t cycle = 101; cycle < 130; ++cycle) {
            if (next < c.readCycles.size() && c.readCycles[next] == cycle) {
                EXPECT_EQ(rig.read(cycle, ICR), c.values[next]) << "cycle " << cycle;
                ++next;
            }
            interrupted |= rig.outputAt(cycle + 1);
        }
        EXPECT_EQ(interrupted, c.interrupted);
    }
}

// Mask writes in the cycles around the underflow U = 107 (old chip: the output would follow in U+1).
// A write is used from the next cycle on, so one in U is too late to stop the interrupt; but the
// second of two writes in consecutive cycles (a read-modify-write instruction's dummy and final
// write, as `INC $DD0D,X` makes them) counts one cycle early.
TEST(CIACycles, MaskWritesAroundTheUnderflowCycle) {
    struct Write {
        uint32_t cycle;
        uint8_t value;
    };
    struct Case {
        const char* what;
        std::vector<Write> writes;
        bool interrupted;
    };
    const Case cases[] = {
        {"single clear in U", {{107, 0x01}}, true},
        {"single clear in U-1", {{106, 0x01}}, false},
        {"dummy $00 in U-1, clear in U (INC)", {{106, 0x00}, {107, 0x01}}, false},
        {"$00 in U-2, clear in U", {{105, 0x00}, {107, 0x01}}, true},
        {"clear in U-1, $00 in U", {{106, 0x01}, {107, 0x00}}, false},
        {"clear in U, $00 in U+1", {{107, 0x01}, {108, 0x00}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        underflowAt107(rig);
        for (const Write& w : c.writes) rig.write(w.cycle, ICR, w.value);
        bool interrupted = false;
        for (uint32_t cycle = 101; cycle < 130; ++cycle) interrupted |= rig.outputAt(cycle);
        EXPECT_EQ(interrupted, c.interrupted);
        EXPECT_EQ(rig.read(130, ICR) & 0x01, 0x01) << "the flag is set either way";
    }
}

TEST(CIACycles, TimerBFlagLostToAReadJustBefore) {
    Rig rig;
    prepareStopped(rig, TBLO, 5, 5);
    rig.write(40, ICR, 0x82);
    rig.write(100, CRB, 0x09);  // U = 107
    EXPECT_EQ(rig.read(106, ICR), 0x00);
    EXPECT_TRUE(rig.outputAt(108)) << "the interrupt still comes";
    EXPECT_EQ(rig.read(110, ICR), 0x80) << "but the flag is gone";
}

TEST(CIACycles, MaskWritesAndIr) {
    // A mask write enabling a flag already set asserts the output two cycles later.
    Rig rig;
    underflowAt107(rig, 0x00);
    rig.write(120, ICR, 0x81);
    EXPECT_FALSE(rig.outputAt(121));
    EXPECT_TRUE(rig.outputAt(122));
    // Clearing the mask bit leaves IR and the output; only a read clears.
    rig.write(130, ICR, 0x7F);
    EXPECT_TRUE(rig.outputAt(140));
    EXPECT_EQ(rig.read(144, ICR), 0x81);
    EXPECT_FALSE(rig.outputAt(145));
}

// ---------------------------------------------------------------------------------------------
// Serial port

TEST(CIACycles, SerialOutputFlagFifteenUnderflowsAndFourCyclesOn) {
    // Latch 50: underflows every 51 cycles. SDR written 12 to 32 cycles before the first underflow.
    for (uint32_t before = 12; before <= 32; before += 5) {
        SCOPED_TRACE(before);
        Rig rig;
        prepareStopped(rig, TALO, 50, 50);
        rig.write(100, CRA, 0x41);  // output mode, started: underflows at 152, 203, ...
        const uint32_t u0 = 152 + 51;
        rig.write(u0 - before, SDR, 0xA5);
        const uint32_t flagCycle = u0 + 14 * 51 + 4;
        uint32_t seen = 0;
        for (uint32_t cycle = u0 - before + 1; cycle <= flagCycle + 10 && seen == 0; ++cycle) {
            rig.runTo(cycle);
            if (rig.cia.interrupts.flags & 0x08) seen = cycle;
        }
        EXPECT_EQ(seen, flagCycle);
    }
}

TEST(CIACycles, SerialOutputNeedsAByteAndATimerSlowerThanEveryCycle) {
    for (uint16_t latch : {0, 10}) {
        SCOPED_TRACE(latch);
        Rig rig;
        prepareStopped(rig, TALO, latch, latch);
        rig.write(100, CRA, 0x41);
        if (latch == 0) rig.write(110, SDR, 0x55);
        rig.runTo(5000);
        EXPECT_EQ(rig.cia.interrupts.flags & 0x08, 0);
    }
}

TEST(CIACycles, SerialByteWrittenOneCycleBeforeAnUnderflowWaitsForTheNext) {
    // Latch 10: underflows every 11 cycles from 112 on (CRA written in 100).
    struct Case {
        uint32_t before;  // SDR write this many cycles before the underflow at 145
        uint32_t takenAt;
    };
    const Case cases[] = {{1, 156}, {2, 145}, {5, 145}, {0, 156}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        Rig rig;
        prepareStopped(rig, TALO, 10, 10);
        rig.write(100, CRA, 0x41);
        rig.write(145 - c.before, SDR, 0xA5);
        uint32_t seen = 0;
        for (uint32_t cycle = 146; cycle < 400 && seen == 0; ++cycle) {
            rig.runTo(cycle);
            if (rig.cia.interrupts.flags & 0x08) seen = cycle;
        }
        EXPECT_EQ(seen, c.takenAt + 14 * 11 + 4);
    }
}

// The sequence of the SDR/ICR dump programs: a transfer started with START + force load + output
// mode in W, the byte written in W+4 and the ICR cleared in W+8, stopped by a CRA write that also
// leaves output mode; later the same restart. The read in W+8 of the restart returns the serial
// flag when the stop fell where the chip's CNT, seen three to four cycles late, was low (and in the
// cycle after a falling edge inside the byte). Latch 19: U_k = 122 + 20k.
TEST(CIACycles, SerialFlagOnRestartDependsOnWhereTheLastTransferWasStopped) {
    struct Case {
        int k;  // the stop write comes t cycles after underflow U_k
        int t;
        bool flag;
    };
    const Case cases[] = {
        {0, -1, false}, {0, 0, false}, {0, 1, true},  {0, 2, false}, {0, 3, true},   {0, 19, true},
        {1, 0, true},   {1, 3, true},  {1, 4, false}, {1, 19, false}, {6, 1, true},  {6, 2, false},
        {13, 4, false}, {14, 1, false}, {14, 2, false}, {14, 3, true}, {15, 3, true}, {15, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "U_" << c.k << " + " << c.t);
        Rig rig;
        prepareStopped(rig, TALO, 19, 19);
        rig.write(100, CRA, 0x51);
        rig.write(104, SDR, 0x55);
        rig.read(108, ICR);
        const uint32_t stop = static_cast<uint32_t>(122 + 20 * c.k + c.t);
        rig.write(stop, CRA, 0x00);
        const uint32_t restart = stop + 100;
        rig.read(restart - 8, ICR);
        rig.write(restart, CRA, 0x51);
        rig.write(restart + 4, SDR, 0x55);
        EXPECT_EQ((rig.read(restart + 8, ICR) & 0x08) != 0, c.flag);
    }
}

TEST(CIACycles, SerialFlagOnRestartAlwaysWithLatchZero) {
    for (uint32_t stop : {130u, 131u, 200u, 201u}) {
        SCOPED_TRACE(stop);
        Rig rig;
        prepareStopped(rig, TALO, 0, 0);
        rig.write(100, CRA, 0x51);
        rig.write(104, SDR, 0x55);
        rig.read(108, ICR);
        rig.write(stop, CRA, 0x00);
        rig.read(stop + 92, ICR);
        rig.write(stop + 100, CRA, 0x51);
        rig.write(stop + 104, SDR, 0x55);
        EXPECT_EQ(rig.read(stop + 108, ICR) & 0x08, 0x08);
        EXPECT_EQ(rig.read(stop + 2000, ICR) & 0x08, 0);
    }
}

}  // namespace
