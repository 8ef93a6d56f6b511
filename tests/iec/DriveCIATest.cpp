/*
 * Puts a drive's CIA chip through its registers, pins and clock ticks and compares flags, counters
 * and recorded hook calls with worked-out values. A test starts from a reset chip whose hooks are
 * overridden to log what the chip reports, programs latches before control registers, then ticks
 * and reads back. Reading the interrupt register clears its flags, so the place of such a read in
 * a test matters. The last two tests compare whole chips through their saved payload: after a
 * restore, and after skipping quiet cycles instead of ticking them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "iec/DriveCIA.h"
#include "tests/iec/PayloadSupport.h"

namespace {

// Records what the chip tells its wiring.
class ProbeCIA : public DriveCIA {
public:
    // The count is kept beside the level so that a test can tell "no report" from a report that
    // repeats the same level.
    void irqChanged(bool level) override {
        irqLevel = level;
        ++irqReports;
    }
    void serialBitOut(bool bit) override { bitsOut.push_back(bit); }
    void serialClockPulse() override { ++clockPulses; }
    void serialDone() override { ++doneCount; }
    // Both registers go into one word, port value high and direction low: 0xA5 with 0xF0 is
    // recorded as 0xA5F0.
    void portAWritten(uint8_t pra, uint8_t ddra) override { lastPortA = uint16_t(pra << 8 | ddra); }

    bool irqLevel = false;
    int irqReports = 0;
    std::vector<bool> bitsOut;
    int clockPulses = 0;
    int doneCount = 0;
    uint16_t lastPortA = 0;
};

ProbeCIA freshChip() {
    ProbeCIA cia;
    cia.reset();
    return cia;
}

// Cycles after the start until timer A's first and second underflow.
std::vector<int> underflowCycles(ProbeCIA& cia, int cycles) {
    std::vector<int> at;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        cia.tick(1);
        // The read clears the flag, so an underflow is noted in its own cycle and not again in the
        // next. It clears other pending flags too. Cycles count from this call, starting at 1.
        if (cia.readRegister(DriveCIA::ICR) & DriveCIA::kIcrTimerA) at.push_back(cycle);
    }
    return at;
}

TEST(DriveCIA, ContinuousTimerALatchNUnderflowsEveryNPlusOneCycles) {
    struct Case {
        uint16_t latch;
        std::vector<int> expected;
    };
    // The counter passes through zero before it underflows: latch 2 goes 2, 1, 0 and underflows on
    // cycle 3, then again on 6. Latch 0x0100 needs 257 cycles, so an underflow within six would
    // mean the high byte was lost.
    const Case cases[] = {{0, {1, 2, 3, 4, 5, 6}}, {1, {2, 4, 6}}, {2, {3, 6}}, {5, {6}}, {0x0100, {}}};
    for (const Case& c : cases) {
        ProbeCIA cia = freshChip();
        cia.writeRegister(4, uint8_t(c.latch));
        cia.writeRegister(5, uint8_t(c.latch >> 8));
        cia.writeRegister(DriveCIA::CRA, 0x01);
        EXPECT_EQ(underflowCycles(cia, 6), c.expected) << "latch " << c.latch;
    }
}

TEST(DriveCIA, OneShotStopsAtFFFFAndRestartReloads) {
    ProbeCIA cia = freshChip();
    cia.writeRegister(4, 2);
    cia.writeRegister(5, 0);
    // Bit 0 starts the timer and bit 3 makes it one-shot. A continuous timer with latch 2 would
    // underflow on cycles 3, 6 and 9 of the ten run below.
    cia.writeRegister(DriveCIA::CRA, 0x09);
    EXPECT_EQ(underflowCycles(cia, 10), std::vector<int>{3});
    EXPECT_EQ(cia.timerACounter, 0xFFFF);
    EXPECT_EQ(cia.readRegister(4), 0xFF);
    EXPECT_EQ(cia.readRegister(5), 0xFF);
    EXPECT_EQ(cia.readRegister(DriveCIA::CRA) & 1, 0) << "the start bit drops";
    cia.writeRegister(DriveCIA::CRA, 0x09);
    EXPECT_EQ(cia.timerACounter, 2) << "starting again reloads the latch";
    EXPECT_EQ(underflowCycles(cia, 5), std::vector<int>{3});
}

TEST(DriveCIA, LatchWritesWhileStoppedAndRunning) {
    ProbeCIA cia = freshChip();
    // Set directly so that the counter differs from the reset latch 0xFFFF: the high byte 0x12
    // seen after the low write can then only come from the counter.
    cia.timerACounter = 0x1234;
    cia.writeRegister(4, 0x56);
    EXPECT_EQ(cia.timerACounter, 0x1256) << "the low write leaves the counter's high byte";
    cia.writeRegister(5, 0x78);
    EXPECT_EQ(cia.timerACounter, 0x7856);
    EXPECT_EQ(cia.timerALatch, 0x7856);
    cia.writeRegister(DriveCIA::CRA, 0x01);
    cia.tick(1);
    // The timer is running now, so these two writes reach the latch alone; the counter stays one
    // tick below 0x7856.
    cia.writeRegister(4, 0x00);
    cia.writeRegister(5, 0x10);
    EXPECT_EQ(cia.timerACounter, 0x7855) << "a running counter keeps counting";
    EXPECT_EQ(cia.timerALatch, 0x1000);
    // Bit 4 copies the latch into the counter at once, even while the timer runs. It acts as a
    // strobe, so the register reads back as 0x01.
    cia.writeRegister(DriveCIA::CRA, 0x11);
    EXPECT_EQ(cia.timerACounter, 0x1000) << "force load";
    EXPECT_EQ(cia.readRegister(DriveCIA::CRA), 0x01) << "force load is not kept";
}

// Latches come out of reset as $FFFF, so a high byte written first meets a low byte of $FF; a low byte
// written to a running timer stays in the latch while the counter moves on.
TEST(DriveCIA, LatchesComeOutOfResetAllOnesAndKeepTheirWrittenLowByte) {
    ProbeCIA cia = freshChip();
    EXPECT_EQ(cia.timerALatch, 0xFFFF);
    EXPECT_EQ(cia.timerBLatch, 0xFFFF);
    cia.writeRegister(7, 0x00);
    EXPECT_EQ(cia.timerBLatch, 0x00FF) << "high byte first, over the reset latch";
    cia.writeRegister(4, 0x40);
    cia.writeRegister(5, 0x00);
    cia.writeRegister(DriveCIA::CRA, 0x01);
    // By the next high write the counter has gone from 0x0040 to 0x003D. A latch that took its low
    // byte from the counter would end as 0x113D instead of 0x1122.
    cia.writeRegister(4, 0x22);
    cia.tick(3);
    cia.writeRegister(5, 0x11);
    EXPECT_EQ(cia.timerALatch, 0x1122) << "the counter's moves do not reach the latch's low byte";
}

TEST(DriveCIA, TimerBCountsTimerAUnderflows) {
    ProbeCIA cia = freshChip();
    cia.writeRegister(4, 1);
    cia.writeRegister(5, 0);
    cia.writeRegister(6, 2);
    cia.writeRegister(7, 0);
    // Bit 6 makes B count A's underflows. B is started before A so that it misses none: they fall
    // on cycles 2, 4 and 6, taking B from 2 to 1, to 0 and to its underflow.
    cia.writeRegister(DriveCIA::CRB, 0x41);
    cia.writeRegister(DriveCIA::CRA, 0x01);
    // A underflows every 2 cycles; B (latch 2) underflows on A's third underflow.
    cia.tick(5);
    EXPECT_EQ(cia.readRegister(DriveCIA::ICR) & DriveCIA::kIcrTimerB, 0);
    cia.tick(1);
    EXPECT_NE(cia.readRegister(DriveCIA::ICR) & DriveCIA::kIcrTimerB, 0);
    // Mode 11 counts A's underflows only while CNT is high.
    cia.writeRegister(DriveCIA::CRB, 0x71);
    cia.setCNT(false);
    // The 0x71 just written also force-loads B with 2. Twenty cycles give ten underflows of A,
    // well over the three B would need if CNT were ignored.
    cia.tick(20);
    EXPECT_EQ(cia.readRegister(DriveCIA::ICR) & DriveCIA::kIcrTimerB, 0);
}

TEST(DriveCIA, InterruptControlReportsEnabledSourcesAndReadClearsAll) {
    ProbeCIA cia = freshChip();
    cia.raiseInterrupt(DriveCIA::kIcrTimerA | DriveCIA::kIcrFlag);
    EXPECT_FALSE(cia.irqLevel);
    EXPECT_EQ(cia.readRegister(DriveCIA::ICR), 0x11) << "masked sources show without bit 7";
    EXPECT_EQ(cia.readRegister(DriveCIA::ICR), 0x00) << "the read cleared them";

    // With bit 7 set, the write adds the given sources to the mask; with it clear, as in 0x01
    // below, it removes them. Here timer B alone is enabled, so a timer A flag is recorded without
    // raising the line.
    cia.writeRegister(DriveCIA::ICR, 0x82);
    EXPECT_FALSE(cia.irqLevel);
    cia.raiseInterrupt(DriveCIA::kIcrTimerA);
    EXPECT_FALSE(cia.irqLevel);
    cia.raiseInterrupt(DriveCIA::kIcrTimerB);
    EXPECT_TRUE(cia.irqLevel);
    // Bit 7 joins the flags because an enabled source is pending, and timer A's flag shows
    // although it is masked: 0x80 + 0x02 + 0x01.
    EXPECT_EQ(cia.readRegister(DriveCIA::ICR), 0x83);
    EXPECT_FALSE(cia.irqLevel);

    cia.raiseInterrupt(DriveCIA::kIcrTimerA);
    cia.writeRegister(DriveCIA::ICR, 0x81);
    EXPECT_TRUE(cia.irqLevel) << "enabling a pending source raises the line";
    cia.writeRegister(DriveCIA::ICR, 0x01);
    EXPECT_FALSE(cia.irqLevel) << "disabling it drops the line";
}

TEST(DriveCIA, SerialOutputSendsEightBitsMsbFirstOnTimerAUnderflows) {
    ProbeCIA cia = freshChip();
    cia.writeRegister(4, 0);
    cia.writeRegister(5, 0);
    // Bit 6 selects serial output and bit 0 starts timer A. Latch 0 underflows on each cycle, and
    // one bit leaves per underflow, so a byte takes eight ticks.
    cia.writeRegister(DriveCIA::CRA, 0x41);
    cia.writeRegister(DriveCIA::SDR, 0xA6);
    cia.tick(7);
    EXPECT_EQ(cia.bitsOut.size(), 7u);
    EXPECT_EQ(cia.readRegister(DriveCIA::ICR) & DriveCIA::kIcrSerial, 0);
    cia.tick(1);
    EXPECT_EQ(cia.bitsOut, (std::vector<bool>{true, false, true, false, false, true, true, false}));
    EXPECT_EQ(cia.clockPulses, 8);
    EXPECT_EQ(cia.doneCount, 1);
    EXPECT_NE(cia.readRegister(DriveCIA::ICR) & DriveCIA::kIcrSerial, 0);
    cia.tick(16);
    EXPECT_EQ(cia.bitsOut.size(), 8u) << "the shift ended";
    cia.writeRegister(DriveCIA::SDR, 0x01);
    cia.tick(8);
    EXPECT_EQ(cia.bitsOut.size(), 16u) << "a new SDR write arms the next byte";
    EXPECT_TRUE(cia.bitsOut.back());
}

TEST(DriveCIA, SerialInputTakesABitOnEachCntRise) {
    ProbeCIA cia = freshChip();
    const uint8_t sent = 0x5C;
    for (int bit = 7; bit >= 0; --bit) {
        cia.setSerialInput(((sent >> bit) & 1) != 0);
        // The data bit is set before CNT moves, and CNT must go low first, as only a change from
        // low to high takes a bit.
        cia.setCNT(false);
        cia.setCNT(true);
        // The last bit is left out because this read would clear the serial flag that is checked
        // after the loop.
        if (bit > 0) { EXPECT_EQ(cia.readRegister(DriveCIA::ICR) & DriveCIA::kIcrSerial, 0); }
    }
    EXPECT_EQ(cia.readRegister(DriveCIA::SDR), sent);
    EXPECT_NE(cia.readRegister(DriveCIA::ICR) & DriveCIA::kIcrSerial, 0);

    // Eight more rises with the input high would turn the register into 0xFF if output mode still
    // shifted in.
    cia.writeRegister(DriveCIA::CRA, 0x40);
    cia.setSerialInput(true);
    for (int i = 0; i < 8; ++i) {
        cia.setCNT(false);
        cia.setCNT(true);
    }
    EXPECT_EQ(cia.readRegister(DriveCIA::SDR), sent) << "output mode shifts nothing in";
    EXPECT_EQ(cia.readRegister(DriveCIA::ICR), 0);
}

TEST(DriveCIA, CntRisesCountTimerA) {
    ProbeCIA cia = freshChip();
    cia.writeRegister(4, 1);
    cia.writeRegister(5, 0);
    cia.writeRegister(DriveCIA::CRA, 0x21);
    cia.tick(10);
    EXPECT_EQ(cia.timerACounter, 1) << "no edges, no counting";
    for (int edge = 0; edge < 2; ++edge) {
        cia.setCNT(false);
        // A tick follows each level change so that the timer can count the rise. Latch 1 needs two
        // rises: one to reach 0, one to underflow.
        cia.tick(1);
        cia.setCNT(true);
        cia.tick(1);
    }
    EXPECT_NE(cia.readRegister(DriveCIA::ICR) & DriveCIA::kIcrTimerA, 0);
}

TEST(DriveCIA, FlagFallingEdgeAndPorts) {
    ProbeCIA cia = freshChip();
    cia.setFlagPin(true);
    EXPECT_EQ(cia.readRegister(DriveCIA::ICR), 0);
    cia.setFlagPin(false);
    cia.setFlagPin(false);
    EXPECT_EQ(cia.readRegister(DriveCIA::ICR), DriveCIA::kIcrFlag);
    EXPECT_EQ(cia.readRegister(DriveCIA::ICR), 0) << "a held low level raises once";

    cia.setPortAInputs(0x0F);
    cia.writeRegister(DriveCIA::PRA, 0xA5);
    cia.writeRegister(DriveCIA::DDRA, 0xF0);
    // Bits set in the direction register read the written value, the others read the pins: 0xA0
    // from 0xA5 and 0x0F from the inputs give 0xAF.
    EXPECT_EQ(cia.readRegister(DriveCIA::PRA), 0xAF);
    EXPECT_EQ(cia.lastPortA, 0xA5F0);
    // The registers end at 15. A read past them gives 0xFF, and the write below has only to
    // return.
    EXPECT_EQ(cia.readRegister(16), 0xFF);
    cia.writeRegister(16, 0);
}

TEST(DriveCIA, TimeOfDayHoldsWhatWasWritten) {
    ProbeCIA cia = freshChip();
    const uint8_t written[] = {0x09, 0x59, 0x59, 0x92};
    for (int r = 0; r < 4; ++r) cia.writeRegister(uint16_t(8 + r), written[r]);
    cia.writeRegister(DriveCIA::CRA, 0x01);
    cia.tick(2000000);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(cia.readRegister(uint16_t(8 + r)), written[r]);
}

TEST(DriveCIA, PayloadRoundTripAndDamagedPayloadsChangeNothing) {
    ProbeCIA source = freshChip();
    source.writeRegister(4, 7);
    source.writeRegister(5, 1);
    source.writeRegister(DriveCIA::ICR, 0x81);
    source.writeRegister(DriveCIA::CRA, 0x41);
    source.writeRegister(DriveCIA::SDR, 0x3C);
    source.writeRegister(DriveCIA::DDRB, 0x1A);
    // The latch is 0x0107, so A underflows every 264 cycles. After 300 the chip is saved with one
    // bit of the byte sent, the counter midway and an interrupt pending, which a reset chip would
    // not match.
    source.tick(300);
    const std::vector<uint8_t> bytes = payloadOf(source);
    ASSERT_EQ(bytes.size(), 48u);

    ProbeCIA restored = freshChip();
    ASSERT_TRUE(loadPayload(restored, bytes));
    EXPECT_EQ(payloadOf(restored), bytes);
    EXPECT_EQ(restored.irqReports, 0) << "a load calls no hook";
    source.tick(1000);
    restored.tick(1000);
    EXPECT_EQ(payloadOf(restored), payloadOf(source));

    std::vector<std::vector<uint8_t>> damaged;
    // Takes each shorter length from 0 to 47 bytes; the full 48 would be the valid payload.
    for (size_t length = 0; length < bytes.size(); ++length) {
        damaged.emplace_back(bytes.begin(), bytes.begin() + long(length));
    }
    damaged.push_back(bytes);
    damaged.back()[0] = 2;  // version
    damaged.push_back(bytes);
    damaged.back()[46] = 8;  // shift count
    for (const std::vector<uint8_t>& payload : damaged) {
        ProbeCIA target = freshChip();
        // Gives the target a state unlike a reset chip's, so that a refusal that resets it shows
        // up as well as a partly applied load.
        target.writeRegister(DriveCIA::PRA, 0x42);
        const std::vector<uint8_t> before = payloadOf(target);
        EXPECT_FALSE(loadPayload(target, payload)) << payload.size() << " bytes";
        EXPECT_EQ(payloadOf(target), before) << "nothing of a refused payload applies";
    }
}

}  // namespace

namespace {

// The drives count a quiet stretch at once (skipQuiet): from any cycle it must leave the chip as the
// same cycles one by one do, with no interrupt flag and no serial bit on the way.
TEST(DriveCIA, QuietStretchesCountAsCycleByCycleCounting) {
    struct Setup {
        const char* name;
        uint16_t latchA, latchB;
        uint8_t cra, crb;
        bool cntRisePending;
    };
    // The latches are small enough for the stretches to end many times within the starts tried.
    // With latches 30 and 3, A underflows every 31 cycles and B on every fourth of those, 124
    // cycles apart.
    const Setup setups[] = {
        {"A continuous", 40, 0, 0x01, 0x00, false},
        {"A one-shot", 300, 0, 0x09, 0x00, false},
        {"B alone", 0, 25, 0x00, 0x01, false},
        {"A and B on cycles", 500, 70, 0x01, 0x01, false},
        {"B on A's underflows", 30, 3, 0x01, 0x41, false},
        {"A shifting out", 6, 0, 0x41, 0x00, false},
        {"A on CNT, no rise", 5, 0, 0x21, 0x00, false},
        {"A on CNT, a rise waiting", 5, 0, 0x21, 0x00, true},
        {"B on CNT, a rise waiting", 0, 5, 0x00, 0x21, true},
        {"nothing running", 0, 0, 0x00, 0x00, false},
    };
    for (const Setup& setup : setups) {
        SCOPED_TRACE(setup.name);
        ProbeCIA stepped = freshChip();
        // Enables all five sources, so that a flag raised inside a stretch can reach the IRQ line
        // and be counted.
        stepped.writeRegister(DriveCIA::ICR, 0x9F);
        stepped.writeRegister(4, uint8_t(setup.latchA));
        stepped.writeRegister(5, uint8_t(setup.latchA >> 8));
        stepped.writeRegister(6, uint8_t(setup.latchB));
        stepped.writeRegister(7, uint8_t(setup.latchB >> 8));
        stepped.writeRegister(DriveCIA::CRB, setup.crb);
        stepped.writeRegister(DriveCIA::CRA, setup.cra);
        if (setup.cra & 0x40) stepped.writeRegister(DriveCIA::SDR, 0xA5);
        // Leaves a rise that no tick has counted yet, so the first quiet length has to allow for
        // it.
        if (setup.cntRisePending) {
            stepped.setCNT(false);
            stepped.setCNT(true);
        }
        for (int start = 0; start < 700; ++start) {
            // The cap bounds the cycle-by-cycle loop below when the chip reports a very long quiet
            // stretch.
            const uint32_t quiet = std::min<uint32_t>(stepped.quietCycles(), 3000);
            for (uint32_t length : {uint32_t(1), quiet / 2, quiet}) {
                // A quiet length of 0 leaves nothing to skip, and with 1 the half rounds down to
                // 0. Skipping more than the chip reported is outside what skipQuiet is asked to do
                // here.
                if (length == 0 || length > quiet) continue;
                // Both runs work on copies, which carry the hook counts along; comparing these
                // with the untouched chip shows what the stretch alone added.
                ProbeCIA reference = stepped;
                ProbeCIA skipped = stepped;
                for (uint32_t i = 0; i < length; ++i) reference.tick(1);
                skipped.skipQuiet(length);
                ASSERT_EQ(payloadOf(skipped), payloadOf(reference)) << "start " << start << " length " << length;
                EXPECT_EQ(reference.irqReports, stepped.irqReports) << "a quiet stretch flags nothing";
                EXPECT_EQ(reference.clockPulses, stepped.clockPulses) << "and shifts no bit";
            }
            stepped.tick(1);
        }
    }
}

}  // namespace
