/*
 * Exercises the chip logic common to the CIAs through a minimal subclass: timers, interrupt
 * control, time of day, serial output, reports, saved payloads and trace lines. Time passes only
 * through tick, so the tests state exact cycle numbers, counted from the cycle W of a control
 * write. The start helpers space their register writes and return at W+1, and the expected tick
 * counts rely on that. Clock tests move in whole tenths built from the chip's input period.
 * Payload tests save a chip, read the bytes into separate structures and apply them once all have
 * been accepted.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board/CIA6526.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "diagnostics/TraceManager.h"

namespace {

// A bare chip: ports read their latches, the interrupt output is recorded.
class TestCIA final : public CIA6526 {
public:
    // Adds up the cycles handed to devices, so the batch test can check that one long step passes
    // on as many as single steps do.
    void tickDevices(uint32_t cycles) override { deviceCycles += cycles; }
    // Index and name place this chip in the Cia1 trace category and give its lines the [CIA1
    // prefix that the trace tests search for.
    int chipIndex() const override { return 1; }
    std::string_view chipName() const override { return "CIA1"; }
    // Input bits read 1 and output bits read the latch. The operands are promoted to int, so the
    // cast cuts the result back to eight bits: DDR $00 gives $FF.
    uint8_t readPortA() override { return static_cast<uint8_t>(pra | ~ddra); }
    uint8_t readPortB() override { return static_cast<uint8_t>(prb | ~ddrb); }
    void setInterruptOutput(bool asserted) override { output = asserted; }
    TraceTimestamp logTimestamp() const override { return {}; }
    // Clears the recorded level together with the chip's own idea of it. If just one were cleared,
    // the chip could take the output for already asserted and the record would no longer match.
    void reset() override {
        CIA6526::reset();
        output = false;
        interrupts.outputLevel = false;
    }

    bool output = false;
    uint64_t deviceCycles = 0;
};

// Register writes four cycles apart, as consecutive `STA abs` make them; the chip ticks between.
void writeSpaced(CIA6526& cia, uint16_t reg, uint8_t value) {
    // The write acts in the current cycle and the four ticks follow it, so effects that need a
    // cycle or two have settled before the next write.
    cia.writeRegister(reg, value);
    cia.tick(4);
}

// Latch, then control register; returns with the chip in the cycle after the control write (W+1),
// so a timer started with counter C underflows C+1 ticks later.
void startTimerA(CIA6526& cia, uint16_t latch, uint8_t control) {
    // Low byte first: the high-byte write loads a stopped counter with the whole latch, so the low
    // half must already be there. On a running timer that load does not happen, so call this with
    // the timer stopped.
    writeSpaced(cia, 4, latch & 0xFF);
    writeSpaced(cia, 5, latch >> 8);
    cia.writeRegister(14, control);
    cia.tick(1);
}

// When both timers are needed, the tests that chain them start B first. Starting A afterwards
// takes 4 + 4 + 1 = 9 cycles, which a chained B does not count, while a B that counts cycles has
// already advanced by then.
void startTimerB(CIA6526& cia, uint16_t latch, uint8_t control) {
    writeSpaced(cia, 6, latch & 0xFF);
    writeSpaced(cia, 7, latch >> 8);
    cia.writeRegister(15, control);
    cia.tick(1);
}

void setClock(CIA6526& cia, uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t tenths) {
    // Order matters: the hours write stops the clock and the tenths write starts it, so no carry
    // can come between the parts. With bit 7 of control register B set, the same four writes fill
    // the alarm and leave the running state alone.
    cia.writeRegister(11, hours);
    cia.writeRegister(10, minutes);
    cia.writeRegister(9, seconds);
    cia.writeRegister(8, tenths);
}

// Each test starts from a reset chip: counters and latches at $FFFF, clock stopped at 1:00:00.0,
// alarm at 0:00:00.0, empty interrupt mask.
struct Cia6526 : ::testing::Test {
    Cia6526() { cia.reset(); }
    TestCIA cia;
};

// ---------------------------------------------------------------------------------------------
// Timers

TEST_F(Cia6526, TimerUnderflowsCounterPlusTwoCyclesAfterTheStart) {
    struct Case {
        uint16_t latch;
        uint32_t ticksToUnderflow;  // after W+1
    };
    // A counter C started at W underflows at W+C+2, which is C+1 ticks after the W+1 where the
    // helper returns. Latch 0 therefore needs one tick and $1000 needs $1001.
    for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{2, 3}, Case{0x1000, 0x1001}}) {
        SCOPED_TRACE(c.latch);
        cia.reset();
        startTimerA(cia, c.latch, 0x01);
        // Stops one cycle short, so the flag is shown to be clear just before and set just after.
        // For latch 0 there is nothing to wait for and the step is left out.
        if (c.ticksToUnderflow > 1) cia.tick(c.ticksToUnderflow - 1);
        EXPECT_EQ(cia.interrupts.flags & 0x01, 0);
        cia.tick(1);
        EXPECT_EQ(cia.interrupts.flags & 0x01, 0x01);
        EXPECT_EQ(cia.timerA.counter, c.latch);  // reloaded; continuous timers keep running
        EXPECT_EQ(cia.timerA.control & 0x01, 0x01);
    }
}

TEST_F(Cia6526, LatchOneUnderflowsEveryOtherCycle) {
    startTimerA(cia, 1, 0x01);
    cia.tick(2);  // first underflow: counter 1 started at W underflows at W+3
    for (int i = 0; i < 6; ++i) {
        // Each read also clears the flag, so a 1 means that an underflow happened in this very
        // cycle. With latch 1 the period is 2, which gives 1, 0, 1, 0 and so on.
        EXPECT_EQ(cia.readRegister(13) & 0x01, (i % 2) == 0 ? 0x01 : 0x00) << "cycle " << i;
        cia.tick(1);
    }
}

TEST_F(Cia6526, OneShotStopsWithTheLatchAndNeitherCountsTimerBAgainNorRestarts) {
    startTimerB(cia, 10, 0x41);  // B counts A underflows
    startTimerA(cia, 5, 0x09);   // one-shot
    // Latch 5 underflows 5 + 1 = 6 ticks after the helper returns.
    cia.tick(6);
    EXPECT_EQ(cia.interrupts.flags & 0x01, 0x01);
    EXPECT_EQ(cia.timerA.control & 0x01, 0);
    EXPECT_EQ(cia.timerA.counter, 5) << "a one-shot timer stops holding its latch";
    // An underflow of A takes two cycles to reach B's counter, so the count is checked only after
    // that delay.
    cia.tick(2);
    EXPECT_EQ(cia.timerB.counter, 9) << "the one underflow counted B once";
    cia.readRegister(13);
    // One long step covers many periods of a 6-cycle timer, so both a restart and a second count
    // of B would show.
    cia.tick(100000);
    EXPECT_EQ(cia.interrupts.flags & 0x01, 0) << "a stopped one-shot timer must not fire again";
    EXPECT_EQ(cia.timerA.counter, 5);
    EXPECT_EQ(cia.timerB.counter, 9);
}

TEST_F(Cia6526, LatchWritesStartAndForceLoad) {
    writeSpaced(cia, 4, 0x34);
    EXPECT_EQ(cia.timerA.counter, 0xFFFF) << "a low-byte write leaves the stopped counter (the reset's $FFFF) alone";
    writeSpaced(cia, 5, 0x12);
    EXPECT_EQ(cia.timerA.counter, 0x1234) << "a high-byte write loads a stopped counter";
    // Sets the counter apart from the latch ($1234), so counting on can be told from reloading
    // when the timer starts.
    cia.timerA.counter = 0x0100;
    writeSpaced(cia, 14, 0x01);
    // Of the four cycles after the control write the first two do not count, so the counter has
    // dropped by 2. This is the same two-cycle delay that makes a timer underflow at W+C+2.
    EXPECT_EQ(cia.timerA.counter, 0x0100 - 2) << "START counts on from the counter, it does not reload";
    cia.tick(0x20);
    EXPECT_EQ(cia.timerA.counter, 0x0100 - 2 - 0x20);
    writeSpaced(cia, 5, 0x22);
    EXPECT_EQ(cia.timerA.counter, 0x0100 - 2 - 0x20 - 4) << "a running counter ignores latch writes";

    // Sets the flag in advance, since a force load that cleared it would otherwise go unnoticed.
    cia.raiseInterrupt(0x01);
    writeSpaced(cia, 14, 0x11);  // force load while running
    // The latch is $2234 after the write of $22 to its high byte. Loading and resuming use up
    // three of the four cycles, so one count is gone.
    EXPECT_EQ(cia.timerA.counter, 0x2234 - 1);
    EXPECT_EQ(cia.interrupts.flags & 0x01, 0x01) << "a force load leaves the flag";
    EXPECT_EQ(cia.readRegister(14), 0x01) << "bit 4 is a strobe and is never stored";
    cia.writeRegister(15, 0xFF);
    // $FF without the strobe bit $10 is $EF. Bit 7 of this register is stored and sends clock
    // writes to the alarm.
    EXPECT_EQ(cia.readRegister(15), 0xEF);
    EXPECT_TRUE(cia.timeOfDay.alarmWriteSelect);
}

TEST_F(Cia6526, TimerBCountsTimerAUnderflows) {
    startTimerB(cia, 3, 0x41);
    startTimerA(cia, 2, 0x01);  // A underflows 3, 6, 9, 12 ticks on; B counts two cycles after each,
                                // and at 0 reloads one cycle after A's next underflow
    const uint16_t expectedB[] = {3, 3, 3, 3, 2, 2, 2, 1, 1, 1, 0, 0, 3};
    // Index i holds the value after i + 1 ticks. A's underflow at tick 3 shows in B at tick 5,
    // index 4; after B has reached 0, A's underflow at tick 12 makes it reload at tick 13, index
    // 12.
    for (int cycle = 0; cycle < 13; ++cycle) {
        cia.tick(1);
        EXPECT_EQ(cia.timerB.counter, expectedB[cycle]) << "cycle " << cycle;
    }
    EXPECT_EQ(cia.interrupts.flags & 0x02, 0x02);
    // The same in one batched step.
    TestCIA batched;
    batched.reset();
    startTimerB(batched, 3, 0x41);
    startTimerA(batched, 2, 0x01);
    // The single step contains four underflows of A, and each must still be counted in its own
    // cycle for B to end at its reloaded 3.
    batched.tick(13);
    EXPECT_EQ(batched.timerB.counter, 3);
    EXPECT_EQ(batched.interrupts.flags & 0x02, 0x02);
}

TEST_F(Cia6526, OneShotTimerBStopsOnChainedUnderflow) {
    startTimerB(cia, 2, 0x49);
    startTimerA(cia, 1, 0x01);
    // A underflows at ticks 2, 4 and 6. The first two bring B from 2 to 0 and the third makes it
    // underflow at tick 7, so ten ticks cover it; B then stands at its latch with the start bit
    // cleared.
    cia.tick(10);
    EXPECT_EQ(cia.interrupts.flags & 0x02, 0x02);
    EXPECT_EQ(cia.timerB.control & 0x01, 0);
    EXPECT_EQ(cia.timerB.counter, 2);
}

// A low-byte read latches nothing: a later high-byte read shows the live counter (a real-machine
// program reads $DC05 right after a test that ended reading $DC04 and finds the new counter).
TEST_F(Cia6526, TimerHighByteReadsAreLiveAfterALowByteRead) {
    startTimerA(cia, 0x1000, 0x01);
    // The first tick after the helper still belongs to the start delay, so $11 ticks take off $10.
    cia.tick(0x11);  // counter $0FF0
    EXPECT_EQ(cia.readRegister(4), 0xF0);
    cia.tick(0x100);  // counter $0EF0
    EXPECT_EQ(cia.readRegister(5), 0x0E);
    // No low-byte read comes in between, yet the high byte moves from $0E to $0D, so it cannot
    // come from a stored copy.
    cia.tick(0x100);
    EXPECT_EQ(cia.readRegister(5), 0x0D);
}

TEST_F(Cia6526, SerialOutputModeSendsOnlyWrittenBytes) {
    // Control $41 starts the timer with the serial port in output mode, and latch 1 gives an
    // underflow every two cycles.
    startTimerA(cia, 1, 0x41);
    cia.tick(200);
    EXPECT_EQ(cia.interrupts.flags & 0x08, 0) << "nothing written, nothing sent";
    cia.writeRegister(12, 0x5A);
    // A byte takes sixteen underflows, two for each bit, which is 32 cycles here. The other 8
    // allow for the delays at start and end.
    cia.tick(2 * 16 + 8);
    EXPECT_EQ(cia.interrupts.flags & 0x08, 0x08);
    EXPECT_EQ(cia.serial.sdr, 0x5A);
    EXPECT_FALSE(cia.serial.shiftActive) << "nothing more to send: the shifter idles";
}

TEST_F(Cia6526, CntRisingEdgesCountTimerAInCntMode) {
    // Control $21 starts the timer with CNT as its clock, so ticks merely give a counted edge time
    // to arrive.
    startTimerA(cia, 2, 0x21);
    cia.tick(10);
    EXPECT_EQ(cia.timerA.counter, 2) << "cycles are not counted in CNT mode";
    cia.setCNT(false);
    cia.tick(4);
    EXPECT_EQ(cia.timerA.counter, 2) << "a falling edge does not count";
    cia.setCNT(true);
    cia.tick(4);
    EXPECT_EQ(cia.timerA.counter, 1);
    cia.setCNT(true);
    cia.tick(4);
    EXPECT_EQ(cia.timerA.counter, 1) << "only edges count";
    // Two more rising edges: the first takes the counter from 1 to 0, the second finds it at 0,
    // sets the flag and reloads 2. The tick between them gives each edge its own cycle.
    cia.setCNT(false);
    cia.setCNT(true);
    cia.tick(1);
    cia.setCNT(false);
    cia.setCNT(true);
    cia.tick(4);
    EXPECT_EQ(cia.interrupts.flags & 0x01, 0x01);
    EXPECT_EQ(cia.timerA.counter, 2);
    EXPECT_TRUE(cia.serial.cntLevel);
    // The previous level is the one before the last change of CNT. Ticks do not bring it up to
    // date.
    EXPECT_FALSE(cia.serial.previousCntLevel);
}

// ---------------------------------------------------------------------------------------------
// Interrupt control

TEST_F(Cia6526, IcrReadClearsFlagsAndReportsBit7OnlyForEnabledSources) {
    startTimerA(cia, 20, 0x01);  // underflows 21 ticks on (cycle U), then every 21
    cia.tick(21);
    EXPECT_EQ(cia.interrupts.flags, 0x01) << "a flag without its mask bit leaves IR clear";
    cia.tick(1);
    EXPECT_FALSE(cia.output);
    EXPECT_EQ(cia.readRegister(13), 0x01);
    cia.tick(4);
    EXPECT_EQ(cia.readRegister(13), 0x00);

    cia.writeRegister(13, 0x81);
    EXPECT_EQ(cia.interrupts.mask, 0x01);
    // The mask was set at U+5, so sixteen ticks lead to U+21, the next underflow. The flag is set
    // there, but the output follows one cycle later.
    cia.tick(16);
    EXPECT_FALSE(cia.output);
    cia.tick(1);  // U+22: one cycle after the next underflow
    EXPECT_TRUE(cia.output);
    // Bit 7 joins the timer bit because the source is now enabled. The read clears both and
    // releases the output at once.
    EXPECT_EQ(cia.readRegister(13), 0x81);
    EXPECT_FALSE(cia.output);
    cia.tick(4);
    EXPECT_EQ(cia.readRegister(13), 0x00);

    // Stops the timer so that later underflows cannot add flags to the mask checks below.
    writeSpaced(cia, 14, 0x00);
    cia.readRegister(13);
    // Bit 7 of the written value decides between setting and clearing. $9F sets all five mask bits
    // ($1F); $03 has bit 7 clear and removes bits 0 and 1, which leaves $1C.
    cia.writeRegister(13, 0x9F);
    cia.writeRegister(13, 0x03);
    EXPECT_EQ(cia.interrupts.mask, 0x1C);
    cia.tick(2);
    cia.raiseInterrupt(0x10);
    cia.tick(1);
    EXPECT_TRUE(cia.output);
    cia.setInterruptMask(0x00);
    cia.tick(3);
    EXPECT_TRUE(cia.output) << "clearing the mask leaves IR; only a read releases it";
    // $90 is the raised source $10 with bit 7, which stays set until the register is read.
    EXPECT_EQ(cia.interrupts.flags, 0x90) << "the mask setter leaves the flags";
}

TEST_F(Cia6526, OutputFollowsTheFlagOneCycleLaterAndHoldsUntilRead) {
    cia.writeRegister(13, 0x82);
    startTimerB(cia, 3, 0x01);  // underflows 4 ticks on
    cia.tick(4);
    EXPECT_EQ(cia.interrupts.flags & 0x02, 0x02);
    EXPECT_FALSE(cia.output);
    cia.tick(1);
    EXPECT_TRUE(cia.output);
    cia.tick(1);
    EXPECT_TRUE(cia.output);
    cia.readRegister(13);
    EXPECT_FALSE(cia.output);
    // This is seven ticks after the start. The next underflow is due at eight, so a return of the
    // output here could come only from a flag that the read failed to clear.
    cia.tick(1);
    EXPECT_FALSE(cia.output);
}

// ---------------------------------------------------------------------------------------------
// Time of day

// One tenth: six input ticks on NTSC (CRA bit 7 clear, 60 Hz), five on PAL with bit 7 set.
constexpr uint32_t kTenthNtsc = 6 * CIA6526::kTodInputPeriodNtsc;
// These lengths are exact only when counting begins on an input tick with the divider at 0. From a
// later point the first tenth comes sooner.
constexpr uint32_t kTenthPal = 5 * CIA6526::kTodInputPeriodPal;

TEST_F(Cia6526, TodCountsTenthsAtTheVideoStandardsRate) {
    EXPECT_EQ(cia.timeOfDay.time, (TodTime{0, 0, 0, 0x01})) << "power-up time 1:00:00.0";
    // Waiting for a whole number of tenths leaves the input exactly on a tick, so the full tenth
    // measured next is not shortened by a part already run.
    cia.tick(2 * kTenthNtsc);
    EXPECT_EQ(cia.timeOfDay.time.tenths, 0) << "the clock waits for a tenths write";
    cia.writeRegister(8, 0);
    // Stops one cycle early to pin the change to the exact cycle.
    cia.tick(kTenthNtsc - 1);
    EXPECT_EQ(cia.timeOfDay.time.tenths, 0);
    cia.tick(1);
    EXPECT_EQ(cia.timeOfDay.time.tenths, 1);
    cia.setVideoMode(VideoMode::PAL);
    cia.writeRegister(14, 0x80);  // 50 Hz
    EXPECT_EQ(cia.timeOfDay.period, CIA6526::kTodInputPeriodPal);
    cia.writeRegister(8, 1);  // the divider stands at 0 right after a tenth
    cia.tick(kTenthPal);
    EXPECT_EQ(cia.timeOfDay.time.tenths, 2);
    cia.writeRegister(14, 0x00);  // 60 Hz setting on 50 Hz input: a tenth takes six ticks
    // Five input ticks would make a tenth with the 50 Hz setting. Under the 60 Hz setting they are
    // one short, and the single tick below completes it.
    cia.tick(kTenthPal);
    EXPECT_EQ(cia.timeOfDay.time.tenths, 2);
    cia.tick(CIA6526::kTodInputPeriodPal);
    EXPECT_EQ(cia.timeOfDay.time.tenths, 3);
}

// Input ticks of the 50/60 Hz divider, with the clock started at a tick so that none is partial.
void runInputTicks(CIA6526& cia, unsigned ticks) {
    // The distance is worked out again on each pass, so the first step uses up a partial period
    // and the later ones are whole: with 100 cycles gathered it is period - 100. The accumulator
    // must be below the period, or the unsigned subtraction would wrap.
    for (unsigned i = 0; i < ticks; ++i) cia.tick(cia.timeOfDay.period - cia.timeOfDay.cycleAccumulator);
}

// The divider on a 50 Hz input (PAL), from the readings of the real-machine sync programs: it is
// cleared only when a stopped clock starts, and compared only on input ticks.
TEST_F(Cia6526, TodInputDividerRestartsOnlyWithTheClockAndComparesOnTicks) {
    struct Case {
        const char* what;
        uint8_t startCra;       // CRA at the start (bit 7: 50 Hz)
        unsigned ticksBefore;   // input ticks after the start, before the action
        bool tenthsWrite;       // action: a tenths write to the running clock
        uint8_t switchCra;      // action: CRA written (when it differs from startCra)
        unsigned ticksToTenth;  // input ticks after the action until the tenths advance
    };
    // A tenth is due when a tick brings the divider to 5 at the 50 Hz setting or 6 at 60 Hz. After
    // three ticks a switch to 50 Hz leaves two and a switch to 60 Hz leaves three. In the last row
    // the divider already stands at 5 when the target becomes 5: one tick wraps it to 0 and five
    // more reach the match, six in all.
    const Case cases[] = {
        {"stopped clock started", 0x80, 0, false, 0x80, 5},
        {"tenths write to a running clock", 0x80, 2, true, 0x80, 3},
        {"tenths write one tick before the tenth", 0x80, 4, true, 0x80, 1},
        {"50 to 60 Hz after three ticks", 0x80, 3, false, 0x00, 3},
        {"60 to 50 Hz after three ticks", 0x00, 3, false, 0x80, 2},
        {"60 to 50 Hz after four ticks", 0x00, 4, false, 0x80, 1},
        {"60 to 50 Hz at five: the match is missed, 6 wraps to 0", 0x00, 5, false, 0x80, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cia.reset();
        cia.setVideoMode(VideoMode::PAL);
        cia.writeRegister(14, c.startCra);
        // If these three ticks stayed in the divider, the first row would reach its tenth after
        // two more ticks and not after five.
        runInputTicks(cia, 3);  // the input runs while the clock is stopped
        cia.writeRegister(11, 0x01);
        // The tenths write starts the clock and so clears the divider. The same write in the
        // action step meets a running clock and must leave the divider alone.
        cia.writeRegister(8, 0x00);
        runInputTicks(cia, c.ticksBefore);
        if (c.tenthsWrite) cia.writeRegister(8, 0x00);
        if (c.switchCra != c.startCra) cia.writeRegister(14, c.switchCra);
        // Runs up to the last tick before the expected one. In rows that expect a single tick this
        // runs none.
        runInputTicks(cia, c.ticksToTenth - 1);
        EXPECT_EQ(cia.timeOfDay.time.tenths, 0);
        runInputTicks(cia, 1);
        EXPECT_EQ(cia.timeOfDay.time.tenths, 1);
    }
}

// Hours 1-12 with PM: writing 12 flips the PM bit written; counting flips it on reaching 12.
TEST_F(Cia6526, HoursKeepTwelveHourFormWithThePmFlag) {
    struct Case {
        uint8_t written, readBack, nextHour;
    };
    // Writing 12 flips the PM bit given, so $92 is stored as $12 and then counts to $01. Counting
    // from 11 to 12 flips it too: $11 goes to $92. Values that are no proper hour count within
    // their low digit, so $0F becomes $00 and $1F becomes $10, with no carry into the ten.
    const Case cases[] = {
        {0x92, 0x12, 0x01}, {0x12, 0x92, 0x81}, {0x11, 0x11, 0x92}, {0x91, 0x91, 0x12},
        {0x01, 0x01, 0x02}, {0x81, 0x81, 0x82}, {0x09, 0x09, 0x10}, {0x00, 0x00, 0x01},
        {0x0A, 0x0A, 0x0B}, {0x0F, 0x0F, 0x00}, {0x19, 0x19, 0x1A}, {0x1F, 0x1F, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.written));
        cia.reset();
        // With 59:59.9 in the lower registers a single tenth carries all the way into the hours.
        setClock(cia, c.written, 0x59, 0x59, 0x09);
        EXPECT_EQ(cia.readRegister(11), c.readBack);
        // The hours read froze the registers. Without this tenths read the next hours read would
        // return the old hour again.
        cia.readRegister(8);
        cia.tick(kTenthNtsc);
        EXPECT_EQ(cia.readRegister(11), c.nextHour);
        EXPECT_EQ(cia.readRegister(10), 0x00);
        cia.readRegister(8);
    }
}

TEST_F(Cia6526, DigitsCountAsBinaryCountersWithCarriesOnlyFromNineAndFiftyNine) {
    struct Case {
        uint8_t reg;  // 8 tenths, 9 seconds, 10 minutes
        uint8_t written, stored, next;
        bool carry;
    };
    // Unused bits are dropped on writing, so seconds $FF are kept as $7F. A low digit carries only
    // from 9; from $F it wraps to 0, giving $70. The tens digit has three bits, so $79 goes to $00
    // without a carry into the minutes, which comes from $59 alone.
    const Case cases[] = {
        {8, 0x59, 0x09, 0x00, true},   {8, 0xF0, 0x00, 0x01, false}, {8, 0x0A, 0x0A, 0x0B, false},
        {8, 0x0F, 0x0F, 0x00, false},  {9, 0x89, 0x09, 0x10, false}, {9, 0xFF, 0x7F, 0x70, false},
        {9, 0x5F, 0x5F, 0x50, false},  {9, 0x69, 0x69, 0x70, false}, {9, 0x79, 0x79, 0x00, false},
        {9, 0x59, 0x59, 0x00, true},   {10, 0x59, 0x59, 0x00, true}, {10, 0x0C, 0x0C, 0x0D, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reg) + " " + std::to_string(c.written));
        cia.reset();
        // Fills the registers below the one under test so that the next tenth carries into it:
        // tenths 9 for seconds, and seconds 59 with tenths 9 for minutes. When the tenths are
        // under test they hold the case's own value.
        setClock(cia, 0x05, c.reg == 10 ? c.written : 0x00, c.reg == 10 ? 0x59 : (c.reg == 9 ? c.written : 0x00),
                 c.reg == 8 ? c.written : 0x09);
        // Looks at the clock itself and not at the registers, so no read can freeze or release
        // anything.
        const uint8_t stored = c.reg == 8 ? cia.timeOfDay.time.tenths : (c.reg == 9 ? cia.timeOfDay.time.seconds : cia.timeOfDay.time.minutes);
        EXPECT_EQ(stored, c.stored);
        cia.tick(kTenthNtsc);
        const uint8_t next = c.reg == 8 ? cia.timeOfDay.time.tenths : (c.reg == 9 ? cia.timeOfDay.time.seconds : cia.timeOfDay.time.minutes);
        EXPECT_EQ(next, c.next);
        const uint8_t higher = c.reg == 8 ? cia.timeOfDay.time.seconds : (c.reg == 9 ? cia.timeOfDay.time.minutes : cia.timeOfDay.time.hours);
        // A carry is recognised by a change in the next higher register. Above the minutes that is
        // the hour, set to 5; the seconds and minutes start at 0.
        const uint8_t higherBefore = c.reg == 10 ? 0x05 : 0x00;
        EXPECT_EQ(higher != higherBefore, c.carry);
    }
}

// Reading the hours freezes the registers, reading the tenths releases them.
TEST_F(Cia6526, HoursReadLatchesAndTenthsReadReleases) {
    setClock(cia, 0x10, 0x20, 0x30, 0x04);
    EXPECT_EQ(cia.readRegister(11), 0x10);
    EXPECT_TRUE(cia.timeOfDay.latched);
    cia.tick(kTenthNtsc * 12);  // clock moves on to 10:20:31.6
    EXPECT_EQ(cia.readRegister(10), 0x20);
    EXPECT_EQ(cia.readRegister(9), 0x30) << "seconds come from the frozen copy";
    // This read returns the frozen tenths first and then ends the freeze, so the same register
    // gives the live value on the next read.
    EXPECT_EQ(cia.readRegister(8), 0x04);
    EXPECT_FALSE(cia.timeOfDay.latched);
    EXPECT_EQ(cia.readRegister(8), 0x06) << "released: live again";
    EXPECT_EQ(cia.readRegister(9), 0x31);
    EXPECT_FALSE(cia.timeOfDay.latched) << "reading seconds alone does not latch";
}

TEST_F(Cia6526, HoursWriteStopsTheClockUntilTheTenthsAreWritten) {
    setClock(cia, 0x03, 0x00, 0x00, 0x00);
    cia.tick(kTenthNtsc * 3);
    EXPECT_EQ(cia.readRegister(8), 0x03);
    cia.writeRegister(11, 0x04);
    cia.tick(kTenthNtsc * 3);
    EXPECT_EQ(cia.readRegister(8), 0x03) << "stopped by the hours write";
    cia.writeRegister(9, 0x10);
    cia.tick(kTenthNtsc);
    EXPECT_EQ(cia.readRegister(8), 0x03) << "a seconds write does not start it";
    // Bit 7 of control register B turns the next writes into alarm writes, which must neither
    // start nor stop the clock.
    cia.writeRegister(15, 0x80);
    cia.writeRegister(8, 0x00);
    cia.tick(kTenthNtsc);
    EXPECT_EQ(cia.readRegister(8), 0x03) << "nor does an alarm tenths write";
    cia.writeRegister(11, 0x05);  // alarm hours: the running state is untouched
    cia.writeRegister(15, 0x00);
    // The clock begins counting from the 7 just written, so one tenth later it shows 8.
    cia.writeRegister(8, 0x07);
    cia.tick(kTenthNtsc);
    EXPECT_EQ(cia.readRegister(8), 0x08);
    cia.writeRegister(15, 0x80);
    cia.writeRegister(11, 0x06);
    cia.writeRegister(15, 0x00);
    cia.tick(kTenthNtsc);
    EXPECT_EQ(cia.readRegister(8), 0x09) << "an alarm hours write does not stop the clock";
    // The clock still has the hour 4 written to it earlier. The 5 and 6 went to the alarm.
    EXPECT_EQ(cia.readRegister(11), 0x04);
    cia.readRegister(8);
}

TEST_F(Cia6526, PollingTenthsSeesTheClockRun) {
    cia.writeRegister(8, 0x00);
    // A tenths read without an hours read before it freezes nothing, so a polling loop sees each
    // new value.
    EXPECT_EQ(cia.readRegister(8), 0x00);
    cia.tick(kTenthNtsc);
    EXPECT_EQ(cia.readRegister(8), 0x01);
    cia.tick(kTenthNtsc);
    EXPECT_EQ(cia.readRegister(8), 0x02);
}

// A real-machine TOD program sets hours, 59:59 and tenths 8 while the read-out is still frozen by
// its previous hours read, then polls the tenths: the first poll returns the frozen tenths (the
// writes, the tenths write included, neither change nor release the frozen copy).
TEST_F(Cia6526, ClockWritesWhileFrozenLeaveTheFrozenCopyAndTheFreeze) {
    struct Case {
        uint8_t reg;
        uint8_t value;
    };
    const Case cases[] = {{11, 0x05}, {10, 0x59}, {9, 0x42}, {8, 0x08}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reg);
        cia.reset();
        cia.readRegister(11);  // freezes 1:00:00.0
        cia.writeRegister(c.reg, c.value);
        EXPECT_TRUE(cia.timeOfDay.latched);
        // The frozen copy is the reset time, so hours give 1 and the other registers 0.
        EXPECT_EQ(cia.readRegister(c.reg), c.reg == 11 ? 0x01 : 0x00) << "the frozen value";
        // For the tenths case the read above has already ended the freeze. A second one here would
        // be harmless to the state but would return the live 8 and not the frozen 0.
        if (c.reg != 8) {
            EXPECT_EQ(cia.readRegister(8), 0x00) << "the frozen tenths, which release the freeze";
        }
        EXPECT_EQ(cia.readRegister(c.reg), c.value) << "the live value";
    }
}

TEST_F(Cia6526, AlarmIsDisarmedAfterResetAndFiresOnceOnReachingTheAlarm) {
    cia.writeRegister(13, 0x84);
    cia.tick(2);
    EXPECT_EQ(cia.interrupts.flags & 0x04, 0) << "1:00:00.0 after reset is not the alarm time 0:00:00.0";
    EXPECT_FALSE(cia.output);

    // The alarm becomes 1:00:00.2 while the clock stands at 1:00:00.0, so two tenths have to pass.
    // TodTime lists its parts from tenths up to hours.
    cia.writeRegister(15, 0x80);  // writes go to the alarm
    cia.writeRegister(8, 0x02);
    cia.writeRegister(11, 0x01);
    cia.writeRegister(15, 0x00);
    EXPECT_EQ(cia.timeOfDay.alarm, (TodTime{2, 0, 0, 0x01}));
    cia.writeRegister(8, 0x00);  // start the clock

    cia.tick(kTenthNtsc);
    EXPECT_EQ(cia.interrupts.flags & 0x04, 0);
    // The extra cycle is the delay between the flag and the output.
    cia.tick(kTenthNtsc + 1);
    EXPECT_EQ(cia.interrupts.flags & 0x04, 0x04);
    EXPECT_TRUE(cia.output);
    EXPECT_EQ(cia.readRegister(13), 0x84);
    for (int i = 0; i < 100; ++i) cia.tick(100);  // still within the matching tenth
    EXPECT_EQ(cia.interrupts.flags & 0x04, 0) << "an ICR read must not re-arm a match that persists";
    EXPECT_FALSE(cia.output);
}

TEST_F(Cia6526, AlarmComesWhenTimeAndAlarmBecomeEqualByAWrite) {
    // The reset alarm is 0:00:00.0, so setting the clock to zero hours makes both equal, without
    // any counting.
    setClock(cia, 0x00, 0x00, 0x00, 0x00);
    EXPECT_EQ(cia.interrupts.flags & 0x04, 0x04) << "setting the clock onto the alarm time is reaching it";
    cia.readRegister(13);
    setClock(cia, 0x00, 0x00, 0x00, 0x00);
    EXPECT_EQ(cia.interrupts.flags & 0x04, 0) << "an equality that already stands does not fire again";
    // Moves the clock away from the alarm, so that the hours write after it is a new arrival and
    // not a match that still stands.
    setClock(cia, 0x01, 0x00, 0x00, 0x00);
    cia.writeRegister(11, 0x00);
    EXPECT_EQ(cia.interrupts.flags & 0x04, 0x04) << "the hours write alone makes them equal again";
}

// ---------------------------------------------------------------------------------------------
// Batched ticks

struct ChipState {
    // Copies what one long step and many single ticks must agree on: counters, latches, controls,
    // flags, shifter, clock, output level and device cycles. A member added here joins the
    // comparison by itself, because the equality operator is defaulted and goes through all
    // members, arrays included.
    explicit ChipState(const TestCIA& c)
        : timers{c.timerA.counter, c.timerB.counter, c.timerA.latch, c.timerB.latch},
          regs{c.timerA.control, c.timerB.control, c.interrupts.flags, c.interrupts.mask, c.serial.sdr, c.serial.shiftRegister, c.serial.shiftCount},
          tod(c.timeOfDay.time),
          accumulator(c.timeOfDay.cycleAccumulator),
          output(c.output),
          devices(c.deviceCycles) {}
    bool operator==(const ChipState&) const = default;
    uint16_t timers[4];
    uint8_t regs[7];
    TodTime tod;
    uint32_t accumulator;
    bool output;
    uint64_t devices;
};

TEST(Cia6526Batch, TickOfNEqualsNSingleTicksWithinOneTenth) {
    // The fixed seed repeats the same programs on each run with the same standard library, so the
    // program number and step size in a failure message are enough to find the case again.
    std::mt19937 rng(6526);
    // Both bounds are included, so pick(0, 6) and pick(0, 7) cover exactly the seven and eight
    // control choices. A longer list needs a higher bound.
    auto pick = [&rng](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    const uint8_t craChoices[] = {0x00, 0x01, 0x09, 0x41, 0x49, 0x05, 0x21};
    const uint8_t crbChoices[] = {0x00, 0x01, 0x09, 0x41, 0x49, 0x61, 0x69, 0x21};
    for (int program = 0; program < 300; ++program) {
        SCOPED_TRACE(program);
        TestCIA single;
        TestCIA batched;
        single.reset();
        batched.reset();
        // One latch in four comes from the full 16-bit range; the others are at most 40, so that
        // underflows, reloads and chained counts happen often within a step.
        const uint16_t latchA = static_cast<uint16_t>(pick(0, 3) == 0 ? pick(0, 0xFFFF) : pick(0, 40));
        const uint16_t latchB = static_cast<uint16_t>(pick(0, 3) == 0 ? pick(0, 0xFFFF) : pick(0, 40));
        const uint8_t cra = craChoices[pick(0, 6)];
        const uint8_t crb = crbChoices[pick(0, 7)];
        const uint8_t mask = static_cast<uint8_t>(0x80 | pick(0, 0x1F));
        // Both chips go through the same writes and the same setup ticks, so from here on they
        // differ only in how time is cut up.
        for (TestCIA* c : {&single, &batched}) {
            c->writeRegister(13, mask);
            startTimerB(*c, latchB, crb);
            startTimerA(*c, latchA, cra);
        }
        // The steps together stay below one tenth, the span for which this test claims equality.
        uint32_t budget = kTenthNtsc - 1;
        for (int step = 0; step < 8; ++step) {
            const uint32_t n = pick(1, 3000);
            if (n > budget) break;
            budget -= n;
            batched.tick(n);
            for (uint32_t i = 0; i < n; ++i) single.tick(1);
            ASSERT_EQ(ChipState(single), ChipState(batched)) << "after a step of " << n;
            // After about one step in three both chips have their flags read and so cleared.
            // Without that, flags once set would stay set and hide later differences.
            if (pick(0, 2) == 0) {
                EXPECT_EQ(single.readRegister(13), batched.readRegister(13));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Register report

const char* const kResetPortText =
    "\nPort Registers\n\n"
    "PORT A (latch)             = $00\n"
    "PORT A DDR                 = $00\n"
    "PORT A (effective)         = $FF\n"
    "PORT B (latch)             = $00\n"
    "PORT B DDR                 = $00\n"
    "PORT B (effective)         = $FF\n";

// A reset leaves latches and counters at $FFFF. The snapshot shows the same value although no low
// byte has been read, which is why the report also says No.
const char* const kResetTimerText =
    "\nTimer Registers\n\n"
    "Timer A Latch Low          = $FF\n"
    "Timer A Latch High         = $FF\n"
    "Timer A Low Byte Read      = No  Snapshot = $FFFF (High reads the live counter)\n"
    "Timer A Current            = $FFFF\n"
    "Timer A Control Register   = $00  [Start:Off PBON:No OUTMODE:Pulse Mode:Continuous Load:No Clock:PHI2]\n"
    "Timer B Latch Low          = $FF\n"
    "Timer B Latch High         = $FF\n"
    "Timer B Low Byte Read      = No  Snapshot = $FFFF (High reads the live counter)\n"
    "Timer B Current            = $FFFF\n"
    "Timer B Control Register   = $00  [Start:Off PBON:No OUTMODE:Pulse Mode:Continuous Load:No Clock:PHI2]\n";

// Clock and alarm differ after a reset, so no alarm is due. The latch line shows the clock's value
// while nothing is frozen.
const char* const kResetTodText =
    "\nTOD Registers\n\n"
    "Current TOD                = 01:00:00.00\n"
    "TOD Alarm                  = 00:00:00.00\n"
    "TOD Latch                  = 01:00:00.00\n"
    "TOD Alarm Set Mode         = No\n";

const char* const kResetIcrText =
    "\nInterrupt Registers\n\n"
    "Interrupt Status (IFR)     = $00  [ ]  Master Pending: No\n"
    "Interrupt Enable (IER)     = $00\n";

const char* const kResetSerialText =
    "\nSerial Register\n\n"
    "Serial Data Register       = $00\n";

const char* const kResetModeText =
    "\nControl / Clock Sources\n\n"
    "Timer A Clock Source       = PHI2\n"
    "Timer B Clock Source       = PHI2\n"
    "CNT Line Level             = High\n";

TEST_F(Cia6526, ReportSectionsAfterReset) {
    EXPECT_EQ(cia.describe("port"), kResetPortText);
    EXPECT_EQ(cia.describe("timer"), kResetTimerText);
    EXPECT_EQ(cia.describe("tod"), kResetTodText);
    EXPECT_EQ(cia.describe("icr"), kResetIcrText);
    EXPECT_EQ(cia.describe("serial"), kResetSerialText);
    EXPECT_EQ(cia.describe("mode"), kResetModeText);
    // The full report is the six sections joined in this order with nothing in between.
    EXPECT_EQ(cia.describe("all"), std::string(kResetPortText) + kResetTimerText + kResetTodText + kResetIcrText +
                                       kResetSerialText + kResetModeText);
    // Section words must match exactly: other letter case, a plural or an empty word gives an
    // empty text.
    for (const char* word : {"ALL", "Port", "timers", ""}) EXPECT_EQ(cia.describe(word), "") << word;
}

TEST_F(Cia6526, ReportShowsStateWithoutChangingIt) {
    startTimerB(cia, 0x0010, 0x61);
    startTimerA(cia, 0x1234, 0x0F);
    setClock(cia, 0x10, 0x30, 0x45, 0x05);
    // $15 stands for timer A ($01), time of day ($04) and FLAG ($10). The mask enables just $04,
    // which is enough for bit 7 to join, so the flags end as $95.
    cia.raiseInterrupt(0x15);
    cia.writeRegister(13, 0x84);
    cia.tick(2);
    // Two cycles after the helper the counter has dropped by one, so the snapshot holds $1233.
    // This read and the hours read below put the chip into the states that a careless report would
    // disturb.
    cia.readRegister(4);
    cia.readRegister(11);
    const std::string before = cia.describe("all");
    EXPECT_TRUE(cia.timerA.snapshotValid);
    EXPECT_TRUE(cia.timeOfDay.latched);
    EXPECT_EQ(cia.interrupts.flags, 0x95);
    // A report that went through the register reads would have cleared the flags, so a second
    // identical text shows that none of it was consumed.
    EXPECT_EQ(cia.describe("all"), before);

    EXPECT_NE(before.find("Timer A Low Byte Read      = Yes  Snapshot = $1233 (High reads the live counter)\n"),
              std::string::npos);
    EXPECT_NE(before.find("Timer A Control Register   = $0F  [Start:On PBON:Yes OUTMODE:Toggle Mode:One-shot "
                          "Load:No Clock:PHI2]\n"),
              std::string::npos);
    EXPECT_NE(before.find("Clock:TimerA+CNT]\n"), std::string::npos);
    EXPECT_NE(before.find("Timer B Clock Source       = Timer A + CNT\n"), std::string::npos);
    EXPECT_NE(before.find("Current TOD                = 10:30:45.05\n"), std::string::npos);
    EXPECT_NE(before.find("Interrupt Status (IFR)     = $95  [ TA TOD FLAG ]  Master Pending: Yes\n"),
              std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// State payloads

std::vector<uint8_t> savePayloads(const CIA6526& cia) {
    // Puts the three payloads into one chunk. Registers take bytes 0 to 20, run-time state 21 to
    // 46, and the pipeline starts at 47; the damage tests count on this layout and the loader on
    // this order.
    StateWriter writer(1);
    writer.beginFile();
    writer.beginChunk("TEST");
    CIAStateFormat::writeRegisters(writer, cia);
    CIAStateFormat::writeRuntime(writer, cia);
    CIAStateFormat::writePipeline(writer, cia);
    writer.endChunk();
    return writer.buffer();
}

bool loadPayloads(CIA6526& cia, std::vector<uint8_t> bytes) {
    StateReader reader;
    reader.loadBuffer(std::move(bytes));
    ChunkHeader header;
    if (!reader.readHeader() || !reader.nextChunk(header)) return false;
    // As a chip's chunk reader does: read and check both payloads, then apply them together.
    reader.enterChunk(header);
    CIARegisterPayload registers;
    CIARuntimePayload runtime;
    CIAPipelinePayload pipeline;
    // The reads run in writing order and stop at the first that fails, because what follows could
    // not be trusted to line up.
    const bool ok = CIAStateFormat::readRegisters(reader, registers) && CIAStateFormat::readRuntime(reader, runtime) &&
                    CIAStateFormat::readPipeline(reader, pipeline);
    reader.leaveChunk(header);
    // Nothing has touched the chip up to here, so leaving now keeps it as it was even if the fault
    // was in the last payload.
    if (!ok) return false;
    CIAStateFormat::apply(cia, registers);
    CIAStateFormat::apply(cia, runtime);
    CIAStateFormat::apply(cia, pipeline);
    return true;
}

TEST_F(Cia6526, PayloadsRoundTripIncludingExtremeRegisterValues) {
    setClock(cia, 0x3F, 0x7F, 0x7F, 0x0F);  // every bit each register keeps
    // Sends the same extreme values to the alarm, so both copies of the time are tested at full
    // width.
    cia.writeRegister(15, 0x80);
    setClock(cia, 0x3F, 0x7F, 0x7F, 0x0F);
    startTimerA(cia, 0xBEEF, 0x41);
    startTimerB(cia, 0x0102, 0x49);
    cia.writeRegister(13, 0x9F);
    cia.setVideoMode(VideoMode::PAL);
    // Leaves counters, shifter and input accumulator in mid-course, so fields that a reset would
    // also produce are not the only ones compared.
    cia.tick(12345);
    cia.readRegister(4);
    cia.readRegister(11);

    TestCIA loaded;
    loaded.reset();
    ASSERT_TRUE(loadPayloads(loaded, savePayloads(cia)));
    // Runs once all payloads are applied, as the chip's last loading step, and before the results
    // are compared.
    loaded.afterStateLoad();
    EXPECT_EQ(loaded.describe("all"), cia.describe("all"));
    EXPECT_EQ(savePayloads(loaded), savePayloads(cia));
    EXPECT_EQ(loaded.timeOfDay.period, CIA6526::kTodInputPeriodPal);
    // Hours keep five bits plus PM, so $3F became $1F; minutes and seconds keep seven bits and
    // tenths four.
    EXPECT_EQ(loaded.timeOfDay.time, (TodTime{0x0F, 0x7F, 0x7F, 0x1F}));
}

TEST_F(Cia6526, LoadRegistersRefusesOutOfRangeFieldsWithoutChangingAnything) {
    startTimerA(cia, 0x0505, 0x01);
    StateWriter writer(1);
    writer.beginFile();
    writer.beginChunk("TEST");
    CIAStateFormat::writeRegisters(writer, cia);
    writer.endChunk();
    std::vector<uint8_t> bytes = writer.buffer();
    // The payload starts after 8 bytes of file header and 8 of chunk header, and the alarm hours
    // are its last register byte at offset 20. 46 is $2E, and its bit 5 is not part of an hour.
    bytes[16 + 20] = 46;  // alarm hours
    TestCIA target;
    target.reset();
    const std::string before = target.describe("all");
    StateReader reader;
    reader.loadBuffer(bytes);
    ChunkHeader header;
    ASSERT_TRUE(reader.readHeader() && reader.nextChunk(header));
    reader.enterChunk(header);
    CIARegisterPayload payload;
    EXPECT_FALSE(CIAStateFormat::readRegisters(reader, payload));
    EXPECT_EQ(target.describe("all"), before);
}

TEST_F(Cia6526, RefusedPayloadChangesNothing) {
    TestCIA source;
    source.reset();
    startTimerA(source, 0x4444, 0x01);
    const std::vector<uint8_t> good = savePayloads(source);
    const size_t payloadStart = 16;  // file header 8, chunk header 8
    struct Case {
        const char* what;
        size_t offset;  // within the payloads
        uint8_t value;
    };
    const Case cases[] = {
        {"tod hours bit 5", 16, 0x21},   {"tod tenths 16", 13, 16},      {"alarm minutes $80", 19, 0x80},
        {"icr mask bit 5", 11, 0x20}, {"icr flags bit 6", 10, 0x40},  {"video mode 2", 21, 2},
        {"latch hours bit 6", 21 + 14, 0x41}, {"shift count 17", 21 + 25, 17},
        {"count pipeline bit 4", 21 + 26, 0x10}, {"time-of-day divider 7", 21 + 26 + 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        bad[payloadStart + c.offset] = c.value;
        TestCIA target;
        target.reset();
        // Gives the target a state that differs from both the source and a plain reset, so a
        // partly applied payload cannot pass for no change.
        startTimerB(target, 0x0077, 0x01);
        const std::vector<uint8_t> before = savePayloads(target);
        EXPECT_FALSE(loadPayloads(target, bad));
        EXPECT_EQ(savePayloads(target), before);
    }
    // Truncated: the chunk ends in the middle of the appended pipeline.
    std::vector<uint8_t> cut(good.begin(), good.end() - 5);
    // Byte 12 is the lowest byte of the chunk length, after the file header and the four tag
    // bytes. Setting this one byte is enough while the length stays below 256.
    cut[12] = static_cast<uint8_t>(cut.size() - payloadStart);
    TestCIA target;
    target.reset();
    const std::vector<uint8_t> before = savePayloads(target);
    EXPECT_FALSE(loadPayloads(target, cut));
    EXPECT_EQ(savePayloads(target), before);
}

TEST_F(Cia6526, AccumulatorSavedUnderPalStaysLoadableAndFitsNtscAfterASwitch) {
    cia.setVideoMode(VideoMode::PAL);
    cia.tick(CIA6526::kTodInputPeriodNtsc + 100);  // PAL: below its period, above NTSC's
    TestCIA loaded;
    loaded.reset();
    // The new chip is still on NTSC, where this accumulator would be too large. It has to be
    // judged by the video mode saved with it.
    EXPECT_TRUE(loadPayloads(loaded, savePayloads(cia)));
    EXPECT_EQ(loaded.timeOfDay.cycleAccumulator, CIA6526::kTodInputPeriodNtsc + 100);
    cia.setVideoMode(VideoMode::NTSC);
    // Changing the standard must bring the accumulator below the shorter period, since it has to
    // stay short of the next input tick.
    EXPECT_LT(cia.timeOfDay.cycleAccumulator, cia.timeOfDay.period);
}

// ---------------------------------------------------------------------------------------------
// Trace lines

std::vector<std::string> bodies(const TraceManager& trace) {
    std::vector<std::string> out;
    for (const std::string& line : trace.bufferedLines()) {
        const size_t at = line.find("[CIA1");
        // A line without the chip's prefix is kept whole and not dropped, so unexpected output
        // still shows up in the counts and comparisons.
        out.push_back(at == std::string::npos ? line : line.substr(at));
    }
    return out;
}

TEST_F(Cia6526, RegisterWritesTraceTheirLines) {
    TraceManager trace;
    cia.traceManager = &trace;
    trace.setEnabled(true);
    trace.setCategory(TraceCategory::Cia1, true);
    trace.setDetail(TraceDetail::CiaIrq, true);
    // Clearing bits of a mask that is already empty logs no line about the mask. The write with
    // bit 7 set below does.
    cia.writeRegister(13, 0x7F);
    for (const std::string& line : bodies(trace)) EXPECT_EQ(line.find("IER"), std::string::npos) << line;
    trace.clearBuffer();
    cia.writeRegister(13, 0x81);
    std::vector<std::string> lines = bodies(trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[CIA1:IRQ] IER write value=$81 newIER=$01");

    trace.clearBuffer();
    cia.writeRegister(15, 0x80);
    cia.writeRegister(11, 0x13);
    cia.writeRegister(15, 0x00);
    cia.writeRegister(9, 0x07);
    lines = bodies(trace);
    // Four writes give two lines. Clock and alarm writes are traced with the interrupt detail,
    // while the two control writes belong to the timer detail, which is still off. The hour is
    // printed digit by digit, so $13 appears as 13.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[CIA1:TOD] alarm hours write raw=$13 alarm=13:00:00.0");
    EXPECT_EQ(lines[1], "[CIA1:TOD] clock seconds write raw=$07 clock=1:00:07.0");

    trace.clearBuffer();
    trace.setDetail(TraceDetail::CiaIrq, false);
    trace.setDetail(TraceDetail::CiaTimer, true);
    cia.writeRegister(4, 0x10);
    cia.writeRegister(14, 0x19);
    lines = bodies(trace);
    ASSERT_EQ(lines.size(), 2u);
    // The high half of the latch is still $FF from the reset, so the new low byte makes $FF10.
    EXPECT_EQ(lines[0], "[CIA1:TIMER] TA latch low write=$10 latch=$FF10");
    // $19 loses its strobe bit and is stored as $09. The counter still shows $FFFF because the
    // load from the latch has not yet taken place when the line is written.
    EXPECT_EQ(lines[1], "[CIA1:TIMER] CRA write=$19 latched=$09 timerA=$FFFF");
}

TEST_F(Cia6526, CntChangesTraceTheirLevel) {
    TraceManager trace;
    cia.traceManager = &trace;
    trace.setEnabled(true);
    trace.setCategory(TraceCategory::Cia1, true);
    trace.setDetail(TraceDetail::CiaCnt, true);
    cia.setCNT(false);
    cia.setCNT(false);
    cia.setCNT(true);
    // A call that repeats the level is traced as well; rising is Y just for the step from low to
    // high.
    EXPECT_EQ(bodies(trace), (std::vector<std::string>{"[CIA1:CNT] level=L rising=N", "[CIA1:CNT] level=L rising=N",
                                                       "[CIA1:CNT] level=H rising=Y"}));
    trace.setCategory(TraceCategory::Cia1, false);
    trace.clearBuffer();
    cia.setCNT(false);
    EXPECT_TRUE(trace.bufferedLines().empty()) << "the other chip's category does not open the gate";
}

}  // namespace
