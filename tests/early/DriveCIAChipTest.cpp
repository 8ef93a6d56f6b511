/*
 * Drives a bare DriveCIA through its registers and bus inputs and checks its timers, interrupt
 * register, serial port and saved payload. The timer tests share one helper that loads timer A,
 * starts it and steps it one cycle at a time. That helper reads the interrupt register on each
 * cycle, and such a read clears the pending flags. Tests that must look without clearing therefore
 * read interruptData instead. The payload tests save one chip, load the bytes into another and
 * compare the two by saving again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/DriveCIA.h"

// The drive CIA on its own: no drive attached, no port table, the serial lines fed by hand.

namespace {

std::vector<uint8_t> payloadOf(const DriveCIA& cia) {
    StateWriter writer;
    cia.saveState(writer);
    return writer.buffer();
}

// Returns loadState's verdict, so callers can test both an accepted and a refused payload.
bool loadPayload(DriveCIA& cia, const std::vector<uint8_t>& bytes) {
    StateReader reader;
    reader.loadBuffer(bytes);
    return cia.loadState(reader);
}

// Timer A started with the latch and control value given; the cycles (1-based) on which it flagged
// an underflow within `cycles`.
std::vector<int> underflowCycles(DriveCIA& cia, uint16_t latch, uint8_t control, int cycles) {
    // The order matters: the write to the high byte builds the latch from the low byte already
    // there, and the control write comes last because it starts the timer.
    cia.writeRegister(4, uint8_t(latch));
    cia.writeRegister(5, uint8_t(latch >> 8));
    cia.writeRegister(DriveCIA::CRA, control);
    std::vector<int> seen;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        cia.tick(1);
        // The read clears the flags, so each underflow is recorded only on the cycle it happened.
        // Callers find no flag pending afterwards, whatever its source.
        if (cia.readRegister(DriveCIA::ICR) & DriveCIA::kTimerA) seen.push_back(cycle);
    }
    return seen;
}

TEST(EarlyDriveCIA, TimerAUnderflows) {
    struct Case {
        const char* name;
        uint16_t latch;
        uint8_t control;
        int cycles;
        std::vector<int> underflows;
        bool runningAfter;
        uint16_t counterAfter;
    };
    // An underflow comes latch + 1 cycles after the start. With latch 2 the counter is back at 2
    // on cycle 9 and at 1 on cycle 10. Latch 300 needs the high byte too, and running on to cycle
    // 700 shows that a one-shot timer does not fire again.
    const Case cases[] = {
        // 2, 1, 0, underflow: every third cycle, reloading the latch.
        {"continuous latch 2", 2, 0x01, 10, {3, 6, 9}, true, 1},
        {"continuous latch 0", 0, 0x01, 3, {1, 2, 3}, true, 0},
        // Once, then stopped with CRA bit 0 clear and the counter at $FFFF.
        {"one-shot latch 2", 2, 0x09, 12, {3}, false, 0xFFFF},
        {"one-shot latch 300", 300, 0x09, 700, {301}, false, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriveCIA cia;
        cia.reset();
        EXPECT_EQ(underflowCycles(cia, c.latch, c.control, c.cycles), c.underflows);
        EXPECT_EQ(cia.timerARunning, c.runningAfter);
        EXPECT_EQ((cia.readRegister(DriveCIA::CRA) & 1) != 0, c.runningAfter);
        EXPECT_EQ(cia.timerACounter, c.counterAfter);
        EXPECT_EQ(cia.readRegister(4), uint8_t(c.counterAfter)) << "the low byte shows the counter";
        EXPECT_EQ(cia.readRegister(5), uint8_t(c.counterAfter >> 8));
    }
}

TEST(EarlyDriveCIA, ForceLoadIsNotKeptInTheControlRegister) {
    DriveCIA cia;
    cia.reset();
    underflowCycles(cia, 1000, 0x01, 10);
    EXPECT_EQ(cia.timerACounter, 990);
    // Bit 4 reloads the counter from the latch, 990 back to 1000, while bit 0 keeps the timer
    // running. Only bit 0 reads back, since the reload is a single action and not a setting.
    cia.writeRegister(DriveCIA::CRA, 0x11);
    EXPECT_EQ(cia.timerACounter, 1000);
    EXPECT_EQ(cia.readRegister(DriveCIA::CRA), 0x01);
    cia.writeRegister(6, 0x34);
    cia.writeRegister(7, 0x12);
    cia.writeRegister(DriveCIA::CRB, 0x10);
    EXPECT_EQ(cia.timerBCounter, 0x1234);
    EXPECT_EQ(cia.readRegister(DriveCIA::CRB), 0x00);
}

// The high-byte write builds the latch from the low-byte register, which is the counter's view
// once the timer has run.
TEST(EarlyDriveCIA, HighByteTakesTheLowByteTheCounterShows) {
    DriveCIA cia;
    cia.reset();
    // The latch 0x0110 is 272; after 32 cycles the counter is 240, or 0x00F0. The low register
    // thus shows 0xF0 instead of the 0x10 written, and the high byte 0x02 makes 0x02F0.
    underflowCycles(cia, 0x0110, 0x01, 0x20);
    cia.writeRegister(DriveCIA::CRA, 0x00);
    EXPECT_EQ(cia.readRegister(4), 0xF0);
    cia.writeRegister(5, 0x02);
    EXPECT_EQ(cia.timerALatch, 0x02F0);
    // The timer is stopped, so writing the high byte loads the counter as well as the latch.
    EXPECT_EQ(cia.timerACounter, 0x02F0);
}

TEST(EarlyDriveCIA, TimerBCountsByItsMode) {
    struct Case {
        const char* name;
        uint8_t crb;
        int cycles;
        uint16_t counterAfter;
    };
    // Timer A runs continuously with latch 3 (an underflow every fourth cycle); timer B from 100.
    const Case cases[] = {
        {"every cycle", 0x01, 20, 80},
        {"timer A underflows", 0x41, 20, 95},
        {"CNT edges (CNT never rises)", 0x21, 20, 100},
        {"underflows while CNT high (CNT low)", 0x61, 20, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriveCIA cia;
        cia.reset();
        cia.writeRegister(6, 100);
        cia.writeRegister(7, 0);
        cia.writeRegister(DriveCIA::CRB, c.crb);
        // Timer B was started first, but no cycle passes until this call, so both timers begin
        // counting together.
        underflowCycles(cia, 3, 0x01, c.cycles);
        EXPECT_EQ(cia.timerBCounter, c.counterAfter);
    }
}

TEST(EarlyDriveCIA, InterruptRegisterReportsEnabledSourcesAndClears) {
    DriveCIA cia;
    cia.reset();
    underflowCycles(cia, 0, 0x09, 1);  // the read inside took the flag; raise it again
    cia.raiseIcr(DriveCIA::kTimerA);
    EXPECT_EQ(cia.readRegister(DriveCIA::ICR), 0x01) << "pending but not enabled: no bit 7";
    EXPECT_EQ(cia.readRegister(DriveCIA::ICR), 0x00) << "flags cleared by the read";
    // Bit 7 of the written value says that the named sources are to be enabled; without it they
    // are disabled.
    cia.writeRegister(DriveCIA::ICR, 0x81);
    EXPECT_FALSE(cia.irqPending());
    cia.raiseIcr(DriveCIA::kTimerA | DriveCIA::kTimerB);
    EXPECT_TRUE(cia.irqPending());
    // Timer B is not enabled but still shows its flag. Bit 7 is set on account of timer A alone.
    EXPECT_EQ(cia.readRegister(DriveCIA::ICR), 0x83);
    EXPECT_FALSE(cia.irqPending());
    cia.raiseIcr(DriveCIA::kFlag);
    cia.writeRegister(DriveCIA::ICR, 0x90);
    EXPECT_EQ(cia.interruptData & 0x80, 0x80) << "enabling a pending source sets bit 7 at once";
    // Disabling the source takes bit 7 away, though the flag was not read and is still pending.
    cia.writeRegister(DriveCIA::ICR, 0x10);
    EXPECT_EQ(cia.interruptData & 0x80, 0x00);
}

TEST(EarlyDriveCIA, AtnAssertionRaisesFlagOnce) {
    DriveCIA cia;
    cia.reset();
    struct Step {
        bool atn;
        bool flagRaised;
    };
    // Only the change from released to asserted raises FLAG: holding ATN does not raise it again,
    // and neither does letting go. The read in each step clears the flag for the next one.
    const Step steps[] = {{true, true}, {true, false}, {false, false}, {true, true}};
    int index = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(index++);
        cia.setBusLines(s.atn, false, false);
        EXPECT_EQ((cia.readRegister(DriveCIA::ICR) & DriveCIA::kFlag) != 0, s.flagRaised);
        EXPECT_EQ((cia.readRegister(DriveCIA::PRB) & 0x80) != 0, s.atn) << "port B bit 7 is the ATN input";
    }
}

// Clocks one bit in: CNT (the CLK input) low, then high with SP (DATA released) as the bit.
void clockBit(DriveCIA& cia, bool bit) {
    // The third argument is true when DATA is asserted, which makes SP low, so the bit is passed
    // inverted. It is set before CNT rises and held across the edge on which it is taken.
    cia.setBusLines(false, false, !bit);
    cia.setBusLines(false, true, !bit);
}

TEST(EarlyDriveCIA, SerialInputIgnoresTheFirstEdgeThenShiftsLeastSignificantBitFirst) {
    DriveCIA cia;
    cia.reset();
    // Going from serial output back to input is what arms the skipping of the next edge. The first
    // clocked bit is therefore lost and the count stays at 0.
    cia.writeRegister(DriveCIA::CRA, 0x40);
    cia.writeRegister(DriveCIA::CRA, 0x00);
    clockBit(cia, true);  // ignored
    EXPECT_EQ(cia.bitCount, 0);
    // 0xA6 goes in as 0, 1, 1, 0, 0, 1, 0, 1. Sent in the other order it would arrive as 0x65, so
    // the value shows the direction of the shift.
    const uint8_t byte = 0xA6;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(cia.readRegister(DriveCIA::ICR) & DriveCIA::kSerial, 0);
        clockBit(cia, ((byte >> i) & 1) != 0);
    }
    EXPECT_EQ(cia.readRegister(DriveCIA::SDR), byte);
    EXPECT_EQ(cia.readRegister(DriveCIA::ICR) & DriveCIA::kSerial, DriveCIA::kSerial);
    clockBit(cia, true);
    // The count started again from 0 after the full byte, so this bit is already the first of the
    // next one.
    EXPECT_EQ(cia.bitCount, 1) << "no further edge is ignored";
}

// In output mode the port only counts timer-A underflows: eight of them raise the serial flag.
TEST(EarlyDriveCIA, SerialOutputRaisesItsFlagAfterEightUnderflows) {
    DriveCIA cia;
    cia.reset();
    cia.writeRegister(DriveCIA::SDR, 0x81);
    cia.writeRegister(4, 1);
    cia.writeRegister(5, 0);
    // Starts the timer with the port in output mode. Latch 1 underflows every second cycle, so 15
    // cycles bring seven underflows and the 16th brings the eighth.
    cia.writeRegister(DriveCIA::CRA, 0x41);
    cia.tick(15);
    EXPECT_EQ(cia.interruptData & DriveCIA::kSerial, 0);
    cia.tick(1);
    EXPECT_EQ(cia.interruptData & DriveCIA::kSerial, DriveCIA::kSerial);
    EXPECT_EQ(cia.bitCount, 0);
}

TEST(EarlyDriveCIA, PayloadIs51BytesAndLoadsWhole) {
    DriveCIA cia;
    cia.reset();
    // These steps move direction, timer, interrupt mask and bus lines away from their reset
    // values, so a field left out of the payload would show after loading.
    cia.writeRegister(DriveCIA::DDRA, 0x25);
    underflowCycles(cia, 0x1234, 0x01, 5);
    cia.writeRegister(DriveCIA::ICR, 0x91);
    cia.setBusLines(true, true, false);
    const std::vector<uint8_t> saved = payloadOf(cia);
    ASSERT_EQ(saved.size(), 51u);

    DriveCIA copy;
    copy.reset();
    ASSERT_TRUE(loadPayload(copy, saved));
    EXPECT_EQ(payloadOf(copy), saved);
    EXPECT_EQ(copy.timerACounter, 0x1234 - 5);
    EXPECT_TRUE(copy.cnt) << "CNT follows the CLK input";
    EXPECT_TRUE(copy.sp) << "SP is the released DATA line";

    struct Refusal {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> version2 = saved;
    // The first byte of the payload is its version number; the rest stays valid, so this case is
    // refused for the version alone.
    version2[0] = 2;
    const Refusal refusals[] = {{"version 2", version2},
                                {"cut short", std::vector<uint8_t>(saved.begin(), saved.end() - 1)},
                                {"empty", {}}};
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        DriveCIA target;
        target.reset();
        // Makes the target differ from a freshly reset chip, so a refusal that reset it would be
        // noticed too.
        target.writeRegister(DriveCIA::DDRB, 0x1A);
        const std::vector<uint8_t> before = payloadOf(target);
        EXPECT_FALSE(loadPayload(target, r.bytes));
        EXPECT_EQ(payloadOf(target), before) << "a refused payload changes nothing";
    }
}

}  // namespace
