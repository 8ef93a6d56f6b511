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
    void tickDevices(uint32_t cycles) override { deviceCycles += cycles; }
    int chipIndex() const override { return 1; }
    std::string_view chipName() const override { return "CIA1"; }
    uint8_t readPortA() override { return static_cast<uint8_t>(pra | ~ddra); }
    uint8_t readPortB() override { return static_cast<uint8_t>(prb | ~ddrb); }
    void setInterruptOutput(bool asserted) override { output = asserted; }
    TraceTimestamp logTimestamp() const override { return {}; }
    void reset() override {
        CIA6526::reset();
        output = false;
        noteInterruptOutput(false);
    }

    bool output = false;
    uint64_t deviceCycles = 0;
};

void startTimerA(CIA6526& cia, uint16_t latch, uint8_t control) {
    cia.writeRegister(4, latch & 0xFF);
    cia.writeRegister(5, latch >> 8);
    cia.writeRegister(14, control);
}

void startTimerB(CIA6526& cia, uint16_t latch, uint8_t control) {
    cia.writeRegister(6, latch & 0xFF);
    cia.writeRegister(7, latch >> 8);
    cia.writeRegister(15, control);
}

void setClock(CIA6526& cia, uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t tenths) {
    cia.writeRegister(11, hours);
    cia.writeRegister(10, minutes);
    cia.writeRegister(9, seconds);
    cia.writeRegister(8, tenths);
}

struct Cia6526 : ::testing::Test {
    Cia6526() { cia.reset(); }
    TestCIA cia;
};

// ---------------------------------------------------------------------------------------------
// Timers

TEST_F(Cia6526, TimerUnderflowsAfterLatchCountsWithZeroMeaning65536) {
    struct Case {
        uint16_t latch;
        uint32_t cyclesToUnderflow;
    };
    for (const Case& c : {Case{0, 65536}, Case{1, 1}, Case{2, 2}, Case{0x1000, 0x1000}}) {
        SCOPED_TRACE(c.latch);
        cia.reset();
        startTimerA(cia, c.latch, 0x01);
        if (c.cyclesToUnderflow > 1) cia.tick(c.cyclesToUnderflow - 1);
        EXPECT_EQ(cia.icrFlags & 0x01, 0);
        cia.tick(1);
        EXPECT_EQ(cia.icrFlags & 0x01, 0x01);
        EXPECT_EQ(cia.timerA, c.latch);  // reloaded; continuous timers keep running
        EXPECT_EQ(cia.cra & 0x01, 0x01);
    }
}

TEST_F(Cia6526, LatchOneUnderflowsEveryCycle) {
    startTimerB(cia, 1, 0x01);
    for (int i = 0; i < 5; ++i) {
        cia.tick(1);
        EXPECT_EQ(cia.readRegister(13) & 0x02, 0x02) << "cycle " << i;
    }
}

TEST_F(Cia6526, OneShotStopsWithZeroAndNeitherCountsTimerBNorShifts) {
    startTimerB(cia, 10, 0x41);  // B counts A underflows
    startTimerA(cia, 5, 0x49);   // one-shot, serial output mode
    cia.tick(5);
    EXPECT_EQ(cia.icrFlags & 0x01, 0x01);
    EXPECT_EQ(cia.cra & 0x01, 0);
    EXPECT_EQ(cia.timerA, 0);
    EXPECT_EQ(cia.timerB, 10);
    EXPECT_EQ(cia.shiftCount, 0);
    cia.readRegister(13);
    cia.tick(100000);
    EXPECT_EQ(cia.icrFlags & 0x01, 0) << "a stopped one-shot timer must not fire again";
    EXPECT_EQ(cia.timerA, 0);
}

TEST_F(Cia6526, LatchWritesStartAndForceLoad) {
    cia.writeRegister(4, 0x34);
    cia.writeRegister(5, 0x12);
    EXPECT_EQ(cia.timerA, 0) << "a latch write leaves the stopped counter alone";
    cia.writeRegister(14, 0x01);
    EXPECT_EQ(cia.timerA, 0x1234) << "starting loads the counter";
    cia.tick(0x34);
    EXPECT_EQ(cia.timerA, 0x1200);
    cia.writeRegister(5, 0x22);
    EXPECT_EQ(cia.timerA, 0x1200) << "a running counter ignores latch writes";

    cia.raiseInterrupt(0x01);
    cia.writeRegister(14, 0x11);  // force load while running
    EXPECT_EQ(cia.timerA, 0x2234);
    EXPECT_EQ(cia.icrFlags & 0x01, 0);
    EXPECT_EQ(cia.readRegister(14), 0x01) << "bit 4 is a strobe and is never stored";
    cia.writeRegister(15, 0xFF);
    EXPECT_EQ(cia.readRegister(15), 0x6F);
    EXPECT_TRUE(cia.alarmWriteSelect);
}

TEST_F(Cia6526, TimerBCountsTimerAUnderflows) {
    startTimerB(cia, 3, 0x41);
    startTimerA(cia, 2, 0x01);
    const uint16_t expectedB[] = {3, 2, 2, 1, 1, 3};
    for (int cycle = 0; cycle < 6; ++cycle) {
        cia.tick(1);
        EXPECT_EQ(cia.timerB, expectedB[cycle]) << "cycle " << cycle;
    }
    EXPECT_EQ(cia.icrFlags & 0x02, 0x02);
    // The same in one batched step.
    TestCIA batched;
    batched.reset();
    startTimerB(batched, 3, 0x41);
    startTimerA(batched, 2, 0x01);
    batched.tick(6);
    EXPECT_EQ(batched.timerB, 3);
    EXPECT_EQ(batched.icrFlags & 0x02, 0x02);
}

TEST_F(Cia6526, OneShotTimerBStopsOnChainedUnderflow) {
    startTimerB(cia, 2, 0x49);
    startTimerA(cia, 1, 0x01);
    cia.tick(2);
    EXPECT_EQ(cia.icrFlags & 0x02, 0x02);
    EXPECT_EQ(cia.crb & 0x01, 0);
    EXPECT_EQ(cia.timerB, 0);
}

TEST_F(Cia6526, LowByteReadFreezesHighByteUntilRead) {
    startTimerA(cia, 0x1000, 0x01);
    cia.tick(0x10);  // counter $0FF0
    EXPECT_EQ(cia.readRegister(4), 0xF0);
    cia.tick(0x100);  // counter $0EF0
    EXPECT_EQ(cia.readRegister(5), 0x0F) << "high byte of the value captured at the low-byte read";
    EXPECT_EQ(cia.readRegister(5), 0x0E) << "the snapshot is used once";
    cia.tick(0x100);
    EXPECT_EQ(cia.readRegister(5), 0x0D) << "a lone high-byte read is live";
}

TEST_F(Cia6526, SerialOutputModeFillsSdrWithCntLevelEveryEightUnderflows) {
    startTimerA(cia, 1, 0x41);
    cia.tick(7);
    EXPECT_EQ(cia.icrFlags & 0x08, 0);
    cia.tick(1);
    EXPECT_EQ(cia.sdr, 0xFF);
    EXPECT_EQ(cia.icrFlags & 0x08, 0x08);
    EXPECT_EQ(cia.shiftCount, 0);
}

TEST_F(Cia6526, CntFallingEdgesCountTimerAInCntMode) {
    startTimerA(cia, 2, 0x21);
    cia.tick(10);
    EXPECT_EQ(cia.timerA, 2) << "cycles are not counted in CNT mode";
    cia.setCNT(false);
    EXPECT_EQ(cia.timerA, 1);
    cia.setCNT(false);
    EXPECT_EQ(cia.timerA, 1) << "only edges count";
    cia.setCNT(true);
    cia.setCNT(false);
    EXPECT_EQ(cia.icrFlags & 0x01, 0x01);
    EXPECT_EQ(cia.timerA, 2);
    EXPECT_FALSE(cia.cntLevel);
    EXPECT_TRUE(cia.previousCntLevel);
}

// ---------------------------------------------------------------------------------------------
// Interrupt control

TEST_F(Cia6526, IcrReadClearsFlagsAndReportsBit7OnlyForEnabledSources) {
    startTimerA(cia, 4, 0x01);
    cia.tick(4);
    EXPECT_EQ(cia.icrFlags, 0x81) << "bit 7 of the stored flags follows any flag, whatever the mask";
    EXPECT_FALSE(cia.output);
    EXPECT_EQ(cia.readRegister(13), 0x01);
    EXPECT_EQ(cia.readRegister(13), 0x00);

    cia.writeRegister(13, 0x81);
    EXPECT_EQ(cia.icrMask, 0x01);
    cia.tick(4);
    EXPECT_TRUE(cia.output);
    EXPECT_EQ(cia.readRegister(13), 0x81);
    EXPECT_FALSE(cia.output);
    EXPECT_EQ(cia.readRegister(13), 0x00);

    cia.writeRegister(13, 0x9F);
    cia.writeRegister(13, 0x03);
    EXPECT_EQ(cia.icrMask, 0x1C);
    cia.raiseInterrupt(0x10);
    EXPECT_TRUE(cia.output);
    cia.setInterruptMask(0x00);
    EXPECT_FALSE(cia.output);
    EXPECT_EQ(cia.icrFlags, 0x90) << "the mask setter leaves the flags";
}

TEST_F(Cia6526, OutputFollowsPendingAcrossTicks) {
    cia.writeRegister(13, 0x82);
    startTimerB(cia, 3, 0x01);
    cia.tick(2);
    EXPECT_FALSE(cia.output);
    cia.tick(1);
    EXPECT_TRUE(cia.output);
    cia.tick(1);
    EXPECT_TRUE(cia.output);
    cia.readRegister(13);
    EXPECT_FALSE(cia.output);
    cia.tick(1);
    EXPECT_FALSE(cia.output);
}

// ---------------------------------------------------------------------------------------------
// Time of day

TEST_F(Cia6526, TodCountsTenthsAtTheVideoStandardsRate) {
    cia.tick(CIA6526::kTodPeriodNtsc - 1);
    EXPECT_EQ(cia.tod.tenths, 0);
    cia.tick(1);
    EXPECT_EQ(cia.tod.tenths, 1);
    cia.setVideoMode(VideoMode::PAL);
    EXPECT_EQ(cia.todPeriod, CIA6526::kTodPeriodPal);
    cia.tick(CIA6526::kTodPeriodPal);
    EXPECT_EQ(cia.tod.tenths, 2);
}

TEST_F(Cia6526, HoursWrittenInBcdReadBackAndWrapAfter23) {
    cia.writeRegister(11, 0x12);
    EXPECT_EQ(cia.readRegister(11), 0x12);
    cia.readRegister(8);
    cia.writeRegister(11, 0x92);
    EXPECT_EQ(cia.readRegister(11), 0x12) << "bit 7 is ignored";
    cia.readRegister(8);
    setClock(cia, 0x23, 0x59, 0x59, 0x09);
    cia.tick(CIA6526::kTodPeriodNtsc);
    EXPECT_EQ(cia.tod, (TodTime{0, 0, 0, 0}));
}

TEST_F(Cia6526, OutOfRangeFieldWrapsAtItsNextIncrement) {
    setClock(cia, 0x01, 0x00, 0x7F, 0x0F);  // seconds 85, tenths 15
    EXPECT_EQ(cia.tod, (TodTime{15, 85, 0, 1}));
    cia.tick(CIA6526::kTodPeriodNtsc);
    EXPECT_EQ(cia.tod, (TodTime{0, 0, 1, 1}));
}

// Reading the hours freezes the registers, reading the tenths releases them.
TEST_F(Cia6526, HoursReadLatchesAndTenthsReadReleases) {
    setClock(cia, 0x10, 0x20, 0x30, 0x04);
    EXPECT_EQ(cia.readRegister(11), 0x10);
    EXPECT_TRUE(cia.todLatched);
    cia.tick(CIA6526::kTodPeriodNtsc * 12);  // clock moves on to 10:20:31.6
    EXPECT_EQ(cia.readRegister(10), 0x20);
    EXPECT_EQ(cia.readRegister(9), 0x30) << "seconds come from the frozen copy";
    EXPECT_EQ(cia.readRegister(8), 0x04);
    EXPECT_FALSE(cia.todLatched);
    EXPECT_EQ(cia.readRegister(8), 0x06) << "released: live again";
    EXPECT_EQ(cia.readRegister(9), 0x31);
    EXPECT_FALSE(cia.todLatched) << "reading seconds alone does not latch";
}

TEST_F(Cia6526, PollingTenthsSeesTheClockRun) {
    EXPECT_EQ(cia.readRegister(8), 0x00);
    cia.tick(CIA6526::kTodPeriodNtsc);
    EXPECT_EQ(cia.readRegister(8), 0x01);
    cia.tick(CIA6526::kTodPeriodNtsc);
    EXPECT_EQ(cia.readRegister(8), 0x02);
}

TEST_F(Cia6526, ClockWriteWhileLatchedUpdatesTheFrozenCopy) {
    cia.readRegister(11);
    cia.writeRegister(9, 0x42);
    EXPECT_EQ(cia.readRegister(9), 0x42);
    EXPECT_EQ(cia.tod.seconds, 42);
}

TEST_F(Cia6526, AlarmIsDisarmedAfterResetAndFiresOnceOnReachingTheAlarm) {
    cia.writeRegister(13, 0x84);
    cia.tick(1);
    EXPECT_EQ(cia.icrFlags & 0x04, 0) << "clock and alarm both at zero after reset is no alarm";
    EXPECT_FALSE(cia.output);

    cia.writeRegister(15, 0x80);  // writes go to the alarm
    cia.writeRegister(8, 0x02);
    cia.writeRegister(15, 0x00);
    EXPECT_EQ(cia.alarm.tenths, 2);
    EXPECT_EQ(cia.tod.tenths, 0);

    cia.tick(CIA6526::kTodPeriodNtsc);
    EXPECT_EQ(cia.icrFlags & 0x04, 0);
    cia.tick(CIA6526::kTodPeriodNtsc);
    EXPECT_EQ(cia.icrFlags & 0x04, 0x04);
    EXPECT_TRUE(cia.output);
    EXPECT_EQ(cia.readRegister(13), 0x84);
    for (int i = 0; i < 100; ++i) cia.tick(100);  // still within the matching tenth
    EXPECT_EQ(cia.icrFlags & 0x04, 0) << "an ICR read must not re-arm a match that persists";
    EXPECT_FALSE(cia.output);
}

TEST_F(Cia6526, AlarmRearmsOnceClockAndAlarmDiffer) {
    cia.tick(1);
    cia.tick(CIA6526::kTodPeriodNtsc);  // 0:00:00.1, differs from the alarm
    setClock(cia, 0x00, 0x00, 0x00, 0x00);
    cia.tick(1);
    EXPECT_EQ(cia.icrFlags & 0x04, 0x04) << "setting the clock onto the alarm time is reaching it";
}

// ---------------------------------------------------------------------------------------------
// Batched ticks

struct ChipState {
    explicit ChipState(const TestCIA& c)
        : timers{c.timerA, c.timerB, c.timerALatch, c.timerBLatch},
          regs{c.cra, c.crb, c.icrFlags, c.icrMask, c.sdr, c.shiftRegister, c.shiftCount},
          tod(c.tod),
          accumulator(c.todCycleAccumulator),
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
    std::mt19937 rng(6526);
    auto pick = [&rng](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    const uint8_t craChoices[] = {0x00, 0x01, 0x09, 0x41, 0x49, 0x05, 0x21};
    const uint8_t crbChoices[] = {0x00, 0x01, 0x09, 0x41, 0x49, 0x61, 0x69, 0x21};
    for (int program = 0; program < 300; ++program) {
        SCOPED_TRACE(program);
        TestCIA single;
        TestCIA batched;
        single.reset();
        batched.reset();
        const uint16_t latchA = static_cast<uint16_t>(pick(0, 3) == 0 ? pick(0, 0xFFFF) : pick(0, 40));
        const uint16_t latchB = static_cast<uint16_t>(pick(0, 3) == 0 ? pick(0, 0xFFFF) : pick(0, 40));
        const uint8_t cra = craChoices[pick(0, 6)];
        const uint8_t crb = crbChoices[pick(0, 7)];
        const uint8_t mask = static_cast<uint8_t>(0x80 | pick(0, 0x1F));
        for (TestCIA* c : {&single, &batched}) {
            c->writeRegister(13, mask);
            startTimerB(*c, latchB, crb);
            startTimerA(*c, latchA, cra);
        }
        uint32_t budget = CIA6526::kTodPeriodNtsc - 1;
        for (int step = 0; step < 8; ++step) {
            const uint32_t n = pick(1, 3000);
            if (n > budget) break;
            budget -= n;
            batched.tick(n);
            for (uint32_t i = 0; i < n; ++i) single.tick(1);
            ASSERT_EQ(ChipState(single), ChipState(batched)) << "after a step of " << n;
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
    "PORT A (latch)             = $FF\n"
    "PORT A DDR                 = $00\n"
    "PORT A (effective)         = $FF\n"
    "PORT B (latch)             = $FF\n"
    "PORT B DDR                 = $00\n"
    "PORT B (effective)         = $FF\n";

const char* const kResetTimerText =
    "\nTimer Registers\n\n"
    "Timer A Latch Low          = $00\n"
    "Timer A Latch High         = $00\n"
    "Timer A Latched            = No  Snapshot = $0000 (High will return snapshot: No)\n"
    "Timer A Current            = $0000\n"
    "Timer A Control Register   = $00  [Start:Off PBON:No OUTMODE:Pulse Mode:Continuous Load:No Clock:PHI2]\n"
    "Timer B Latch Low          = $00\n"
    "Timer B Latch High         = $00\n"
    "Timer B Latched            = No  Snapshot = $0000 (High will return snapshot: No)\n"
    "Timer B Current            = $0000\n"
    "Timer B Control Register   = $00  [Start:Off PBON:No OUTMODE:Pulse Mode:Continuous Load:No Clock:PHI2]\n";

const char* const kResetTodText =
    "\nTOD Registers\n\n"
    "Current TOD                = 00:00:00.00\n"
    "TOD Alarm                  = 00:00:00.00\n"
    "TOD Latch                  = 00:00:00.00\n"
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
    EXPECT_EQ(cia.describe("all"), std::string(kResetPortText) + kResetTimerText + kResetTodText + kResetIcrText +
                                       kResetSerialText + kResetModeText);
    for (const char* word : {"ALL", "Port", "timers", ""}) EXPECT_EQ(cia.describe(word), "") << word;
}

TEST_F(Cia6526, ReportShowsStateWithoutChangingIt) {
    startTimerA(cia, 0x1234, 0x0F);
    startTimerB(cia, 0x0010, 0x61);
    setClock(cia, 0x10, 0x30, 0x45, 0x05);
    cia.raiseInterrupt(0x15);
    cia.writeRegister(13, 0x84);
    cia.readRegister(4);
    cia.readRegister(11);
    const std::string before = cia.describe("all");
    EXPECT_TRUE(cia.timerASnapshotValid);
    EXPECT_TRUE(cia.todLatched);
    EXPECT_EQ(cia.icrFlags, 0x95);
    EXPECT_EQ(cia.describe("all"), before);

    EXPECT_NE(before.find("Timer A Latched            = Yes  Snapshot = $1234 (High will return snapshot: Yes)\n"),
              std::string::npos);
    EXPECT_NE(before.find("Timer A Control Register   = $0F  [Start:On PBON:Yes OUTMODE:Toggle Mode:One-shot "
                          "Load:No Clock:PHI2]\n"),
              std::string::npos);
    EXPECT_NE(before.find("Clock:TimerA+CNT]\n"), std::string::npos);
    EXPECT_NE(before.find("Timer B Clock Source       = Timer A + CNT\n"), std::string::npos);
    EXPECT_NE(before.find("Current TOD                = 0A:1E:2D.05\n"), std::string::npos);
    EXPECT_NE(before.find("Interrupt Status (IFR)     = $95  [ TA TOD FLAG ]  Master Pending: Yes\n"),
              std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// State payloads

std::vector<uint8_t> savePayloads(const CIA6526& cia) {
    StateWriter writer(1);
    writer.beginFile();
    writer.beginChunk("TEST");
    cia.saveRegisters(writer);
    cia.saveRuntime(writer);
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
    const bool ok = CIA6526::readRegisterPayload(reader, registers) && CIA6526::readRuntimePayload(reader, runtime);
    reader.leaveChunk(header);
    if (!ok) return false;
    cia.applyRegisterPayload(registers);
    cia.applyRuntimePayload(runtime);
    return true;
}

TEST_F(Cia6526, PayloadsRoundTripIncludingExtremeRegisterValues) {
    setClock(cia, 0x3F, 0x7F, 0x7F, 0x0F);  // hours 45, minutes 85, seconds 85, tenths 15
    cia.writeRegister(15, 0x80);
    setClock(cia, 0x3F, 0x7F, 0x7F, 0x0F);
    startTimerA(cia, 0xBEEF, 0x41);
    startTimerB(cia, 0x0102, 0x49);
    cia.writeRegister(13, 0x9F);
    cia.setVideoMode(VideoMode::PAL);
    cia.tick(12345);
    cia.readRegister(4);
    cia.readRegister(11);

    TestCIA loaded;
    loaded.reset();
    ASSERT_TRUE(loadPayloads(loaded, savePayloads(cia)));
    loaded.afterStateLoad();
    EXPECT_EQ(loaded.describe("all"), cia.describe("all"));
    EXPECT_EQ(savePayloads(loaded), savePayloads(cia));
    EXPECT_EQ(loaded.todPeriod, CIA6526::kTodPeriodPal);
    EXPECT_EQ(loaded.tod, (TodTime{15, 85, 85, 45}));
}

TEST_F(Cia6526, LoadRegistersRefusesOutOfRangeFieldsWithoutChangingAnything) {
    startTimerA(cia, 0x0505, 0x01);
    StateWriter writer(1);
    writer.beginFile();
    writer.beginChunk("TEST");
    cia.saveRegisters(writer);
    writer.endChunk();
    std::vector<uint8_t> bytes = writer.buffer();
    bytes[16 + 20] = 46;  // alarm hours
    TestCIA target;
    target.reset();
    const std::string before = target.describe("all");
    StateReader reader;
    reader.loadBuffer(bytes);
    ChunkHeader header;
    ASSERT_TRUE(reader.readHeader() && reader.nextChunk(header));
    reader.enterChunk(header);
    EXPECT_FALSE(target.loadRegisters(reader));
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
        {"tod hours 46", 16, 46},   {"tod tenths 16", 13, 16},      {"alarm minutes 86", 19, 86},
        {"icr mask bit 5", 11, 0x20}, {"cra bit 7", 8, 0x81},        {"video mode 2", 21, 2},
        {"latch hours 46", 21 + 14, 46}, {"shift count 8", 21 + 25, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        bad[payloadStart + c.offset] = c.value;
        TestCIA target;
        target.reset();
        startTimerB(target, 0x0077, 0x01);
        const std::vector<uint8_t> before = savePayloads(target);
        EXPECT_FALSE(loadPayloads(target, bad));
        EXPECT_EQ(savePayloads(target), before);
    }
    // Truncated: the chunk ends in the middle of the run-time payload.
    std::vector<uint8_t> cut(good.begin(), good.end() - 5);
    cut[12] = static_cast<uint8_t>(cut.size() - payloadStart);
    TestCIA target;
    target.reset();
    const std::vector<uint8_t> before = savePayloads(target);
    EXPECT_FALSE(loadPayloads(target, cut));
    EXPECT_EQ(savePayloads(target), before);
}

TEST_F(Cia6526, AccumulatorSavedUnderNtscStaysLoadableAfterPalSwitch) {
    cia.tick(CIA6526::kTodPeriodPal + 100);  // NTSC: below its period, above PAL's
    cia.setVideoMode(VideoMode::PAL);
    TestCIA loaded;
    loaded.reset();
    EXPECT_TRUE(loadPayloads(loaded, savePayloads(cia)));
    EXPECT_EQ(loaded.todCycleAccumulator, CIA6526::kTodPeriodPal + 100);
    cia.tick(1);
    EXPECT_EQ(cia.tod.tenths, 1) << "the next step carries what the shorter period already holds";
    EXPECT_EQ(cia.todCycleAccumulator, 101u);
}

// ---------------------------------------------------------------------------------------------
// Trace lines

std::vector<std::string> bodies(const TraceManager& trace) {
    std::vector<std::string> out;
    for (const std::string& line : trace.bufferedLines()) {
        const size_t at = line.find("[CIA1");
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
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[CIA1:TOD] alarm hours write raw=$13 alarm=13:00:00.0");
    EXPECT_EQ(lines[1], "[CIA1:TOD] clock seconds write raw=$07 clock=0:00:07.0");

    trace.clearBuffer();
    trace.setDetail(TraceDetail::CiaIrq, false);
    trace.setDetail(TraceDetail::CiaTimer, true);
    cia.writeRegister(4, 0x10);
    cia.writeRegister(14, 0x19);
    lines = bodies(trace);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[CIA1:TIMER] TA latch low write=$10 latch=$0010");
    EXPECT_EQ(lines[1], "[CIA1:TIMER] CRA write=$19 latched=$09 timerA=$0010");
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
    EXPECT_EQ(bodies(trace), (std::vector<std::string>{"[CIA1:CNT] level=L falling=Y", "[CIA1:CNT] level=L falling=N",
                                                       "[CIA1:CNT] level=H falling=N"}));
    trace.setCategory(TraceCategory::Cia1, false);
    trace.clearBuffer();
    cia.setCNT(false);
    EXPECT_TRUE(trace.bufferedLines().empty()) << "the other chip's category does not open the gate";
}

}  // namespace
