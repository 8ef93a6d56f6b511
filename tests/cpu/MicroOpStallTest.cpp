// The micro-op path's bus cycles under the VIC's BA line, its interrupt entry sequences, its records
// and its status report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestBus.h"
#include "cpu/CPU.h"
#include "diagnostics/TraceManager.h"

namespace {

using T = BusAccessType;

// Drives single instructions tick by tick, holds BA low at chosen cycles and compares the logged
// accesses with exact lists. StallRig starts at $C000 with the IRQ and BRK vector at $8000 and the
// NMI vector at $9000, so the program counter alone shows which handler was entered. The usual
// order in a test is to place code, tick to the cycle of interest, hold or raise a line, then let
// the instruction finish. The parameterised tests repeat this for tables of cases, and the last
// tests check the status report and the program table.
struct StallRig : CpuRig {
    StallRig() : CpuRig(0xC000) {
        bus.setWord(0xFFFE, 0x8000);
        bus.setWord(0xFFFA, 0x9000);
        cpu.microOpMode = true;
        cpu.busStallChecks = true;
        cpu.sr = 0x20;  // I clear
        bus.recording = true;
    }

    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) cpu.tick();
    }
    // Ticks with BA low; returns the accesses those ticks made.
    std::vector<TestBus::Access> tickWithBaLow(int n) {
        // The log length is noted first so that only the accesses of these ticks are returned. BA
        // goes high again before returning, so a plain tick() afterwards is not held.
        const size_t before = bus.log.size();
        cpu.baHigh = false;
        tick(n);
        cpu.baHigh = true;
        return std::vector<TestBus::Access>(bus.log.begin() + static_cast<long>(before), bus.log.end());
    }
    bool atBoundary() const { return !cpu.engine.microOpActive && cpu.cyclesLeft == 0; }
};

TEST(MicroOpStall, HeldOpcodeFetchResumesAtTheSameAddress) {
    StallRig rig;
    rig.bus.load(0xC000, {0xAD, 0x34, 0x12});  // LDA $1234
    rig.bus.ram[0x1234] = 0x5A;
    // A held fetch makes no access and leaves the program counter alone, yet each held tick counts
    // in totalCycles. The four ticks that follow are then an ordinary LDA absolute.
    EXPECT_TRUE(rig.tickWithBaLow(3).empty());
    EXPECT_EQ(rig.cpu.totalCycles, 3u);
    EXPECT_EQ(rig.cpu.pc, 0xC000);
    rig.tick(4);
    const std::vector<TestBus::Access> want = {{0xC000, 0xAD, false, T::OpcodeFetch},
                                               {0xC001, 0x34, false, T::Read},
                                               {0xC002, 0x12, false, T::Read},
                                               {0x1234, 0x5A, false, T::Read}};
    EXPECT_EQ(rig.bus.log, want);
    EXPECT_EQ(rig.cpu.a, 0x5A);
    EXPECT_TRUE(rig.atBoundary());
}

// After two ticks the opcode and the low byte have been read. The index is 1 and not 2, because
// the opcode fetch is not one of the counted micro-ops. The hold changes neither index nor program
// counter, and the total is 2 + 5 + 2 = 9 cycles.
TEST(MicroOpStall, HeldOperandReadRepeatsNothingAndResumes) {
    StallRig rig;
    rig.bus.load(0xC000, {0xAD, 0x34, 0x12});
    rig.tick(2);  // fetch, low byte
    EXPECT_TRUE(rig.tickWithBaLow(5).empty());
    EXPECT_EQ(rig.cpu.pc, 0xC002);
    EXPECT_EQ(rig.cpu.engine.microOpIndex, 1);
    rig.tick(2);
    ASSERT_EQ(rig.bus.log.size(), 4u);
    EXPECT_EQ(rig.bus.log[2].address, 0xC002);
    EXPECT_EQ(rig.cpu.totalCycles, 9u);
    EXPECT_TRUE(rig.atBoundary());
}

// BA stops the processor only on a read. The fourth cycle of STA absolute is its write, so it
// completes during the hold.
TEST(MicroOpStall, WritesProceedWhileBaIsLow) {
    StallRig rig;
    rig.bus.load(0xC000, {0x8D, 0x34, 0x12});  // STA $1234
    rig.cpu.a = 0x77;
    rig.tick(3);
    const auto during = rig.tickWithBaLow(1);
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0], (TestBus::Access{0x1234, 0x77, true, T::Write}));
    EXPECT_TRUE(rig.atBoundary());
}

TEST(MicroOpStall, ReadModifyWriteFinishesItsWritesWhileBaIsLow) {
    StallRig rig;
    rig.bus.load(0xC000, {0xE6, 0x10});  // INC $10
    rig.bus.ram[0x10] = 0x41;
    rig.tick(3);  // fetch, operand, read
    // Four ticks but two accesses: the unchanged value $41 and the result $42 are written, then
    // the next opcode fetch is held twice. The rig still counts as at a boundary, since a held
    // fetch starts no instruction.
    const auto during = rig.tickWithBaLow(4);
    const std::vector<TestBus::Access> want = {{0x0010, 0x41, true, T::DummyWrite}, {0x0010, 0x42, true, T::Write}};
    EXPECT_EQ(during, want);
    EXPECT_TRUE(rig.atBoundary());
    EXPECT_EQ(rig.bus.ram[0x10], 0x42);
}

// TAX spends its second cycle on a dummy read of the next byte. That is a read, so it can be held,
// and X must not change until it has taken place.
TEST(MicroOpStall, ImpliedInstructionsReadPcAndAreHeld) {
    StallRig rig;
    rig.bus.load(0xC000, {0xAA, 0xEA});  // TAX
    rig.cpu.a = 0x80;
    rig.tick(1);
    EXPECT_TRUE(rig.tickWithBaLow(2).empty());
    EXPECT_EQ(rig.cpu.x, 0x00);
    rig.tick(1);
    ASSERT_EQ(rig.bus.log.size(), 2u);
    EXPECT_EQ(rig.bus.log[1], (TestBus::Access{0xC001, 0xEA, false, T::DummyRead}));
    EXPECT_EQ(rig.cpu.x, 0x80);
}

TEST(MicroOpStall, BrkPushesWhileBaIsLowAndWaitsForTheVector) {
    StallRig rig;
    rig.bus.load(0xC000, {0x00, 0xFF});
    rig.cpu.sp = 0xFF;
    rig.tick(2);  // fetch, padding byte
    // Of the six low ticks three are pushes and three wait for the vector read. The return address
    // is $C002, past the padding byte, and the pushed status is $30: the $20 set by the rig with B
    // added.
    const auto during = rig.tickWithBaLow(6);
    const std::vector<TestBus::Access> want = {{0x01FF, 0xC0, true, T::StackWrite},
                                               {0x01FE, 0x02, true, T::StackWrite},
                                               {0x01FD, 0x30, true, T::StackWrite}};
    EXPECT_EQ(during, want);
    EXPECT_FALSE(rig.atBoundary());
    rig.tick(2);
    EXPECT_TRUE(rig.atBoundary());
    EXPECT_EQ(rig.cpu.pc, 0x8000);
    // Seven cycles for BRK plus six low ticks, less the three that did useful work, gives 10.
    EXPECT_EQ(rig.cpu.totalCycles, 7u + 6u - 3u);
    EXPECT_EQ(rig.cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::Brk));
    EXPECT_EQ(rig.cpu.records.lastInterrupt.pushedReturn, 0xC002);
}

struct InterruptCase {
    const char* name;
    bool nmi;
    // Must match the vector contents that StallRig sets up.
    uint16_t handler;
    // The number expected in the interrupt record, 1 for IRQ and 2 for NMI.
    uint8_t kind;
};

class MicroOpInterruptEntry : public ::testing::TestWithParam<InterruptCase> {};

// The entry makes two dummy reads at $C000 in place of a fetch, pushes three bytes and reads the
// vector, so the NOP there does not run. The pushed status is $20: B is clear, unlike the $30 that
// BRK pushes. Three pushes take the stack pointer from $FF to $FC.
TEST_P(MicroOpInterruptEntry, TakesSevenCyclesWithTheChipsAccesses) {
    const InterruptCase& c = GetParam();
    StallRig rig;
    rig.bus.load(0xC000, {0xEA});
    rig.cpu.sp = 0xFF;
    if (c.nmi)
        rig.cpu.setNMILine(true);
    else
        rig.irq.raise(static_cast<uint8_t>(IrqSource::Cia1));
    rig.cpu.sampleInterrupts(rig.cpu.sr);  // as the instruction before would have seen it
    rig.tick(7);
    EXPECT_TRUE(rig.atBoundary());
    EXPECT_EQ(rig.cpu.pc, c.handler);
    const uint16_t vector = c.nmi ? 0xFFFA : 0xFFFE;
    const std::vector<TestBus::Access> want = {{0xC000, 0xEA, false, T::DummyRead},
                                               {0xC000, 0xEA, false, T::DummyRead},
                                               {0x01FF, 0xC0, true, T::StackWrite},
                                               {0x01FE, 0x00, true, T::StackWrite},
                                               {0x01FD, 0x20, true, T::StackWrite},
                                               {vector, static_cast<uint8_t>(c.handler), false, T::Read},
                                               {static_cast<uint16_t>(vector + 1), static_cast<uint8_t>(c.handler >> 8),
                                                false, T::Read}};
    EXPECT_EQ(rig.bus.log, want);
    EXPECT_EQ(rig.cpu.sr & CPU::FlagI, CPU::FlagI);
    EXPECT_EQ(rig.cpu.records.lastInterrupt.kind, c.kind);
    EXPECT_EQ(rig.cpu.records.lastInterrupt.acceptedPC, 0xC000);
    EXPECT_EQ(rig.cpu.records.lastInterrupt.spAfter, 0xFC);
    EXPECT_EQ(rig.cpu.records.lastInterrupt.vectorTarget, c.handler);
    // The record carries the cycle count from the start of the entry, so it is still 0 after seven
    // ticks.
    EXPECT_EQ(rig.cpu.records.lastInterrupt.totalCycles, 0u);
    rig.tick(1);  // the handler's first opcode on the eighth cycle
    EXPECT_EQ(rig.bus.log.back().type, T::OpcodeFetch);
    EXPECT_EQ(rig.bus.log.back().address, c.handler);
}

TEST_P(MicroOpInterruptEntry, PushesGoOnWhileBaIsLowAndTheVectorWaits) {
    const InterruptCase& c = GetParam();
    StallRig rig;
    rig.bus.load(0xC000, {0xEA});
    if (c.nmi)
        rig.cpu.setNMILine(true);
    else
        rig.irq.raise(static_cast<uint8_t>(IrqSource::Cia1));
    rig.cpu.sampleInterrupts(rig.cpu.sr);  // as the instruction before would have seen it
    EXPECT_TRUE(rig.tickWithBaLow(2).empty());  // the entry's dummy reads are held too
    rig.tick(2);
    // Three of the five low ticks are pushes, the other two wait for the vector. With the two held
    // dummy reads this gives 7 + 2 + 2 = 11 cycles.
    const auto during = rig.tickWithBaLow(5);
    ASSERT_EQ(during.size(), 3u);
    for (const auto& access : during) EXPECT_EQ(access.type, T::StackWrite);
    rig.tick(2);
    EXPECT_TRUE(rig.atBoundary());
    EXPECT_EQ(rig.cpu.pc, c.handler);
    EXPECT_EQ(rig.cpu.totalCycles, 7u + 2u + 2u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MicroOpInterruptEntry,
                         ::testing::Values(InterruptCase{"Irq", false, 0x8000, 1}, InterruptCase{"Nmi", true, 0x9000, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the checks off the BA level is ignored, so all four cycles of the LDA run although BA is
// low.
TEST(MicroOpStall, NothingIsHeldWithoutBusStallChecks) {
    StallRig rig;
    rig.cpu.busStallChecks = false;
    rig.bus.load(0xC000, {0xAD, 0x34, 0x12});
    EXPECT_EQ(rig.tickWithBaLow(4).size(), 4u);
    EXPECT_TRUE(rig.atBoundary());
}

TEST(MicroOpStall, EachHeldCycleLeavesOneTraceLine) {
    StallRig rig;
    TraceManager trace;
    trace.setEnabled(true);
    trace.setCategory(TraceCategory::Cpu, true);
    trace.setDetail(TraceDetail::CpuBa, true);
    rig.cpu.traceManager = &trace;
    rig.bus.load(0xC000, {0xAD, 0x34, 0x12});
    rig.tickWithBaLow(2);  // held opcode fetch
    rig.tick(1);
    rig.tickWithBaLow(3);  // held operand fetch
    const auto lines = trace.bufferedLines();
    // Two held opcode fetches and three held operand reads give five lines; the free tick between
    // them adds none. The size is asserted because the lines are indexed below.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("[CPU:BA] RDY/BA low stalls opcode fetch"), std::string::npos);
    EXPECT_NE(lines[4].find("[CPU:BA] RDY/BA low stalls CPU micro-op"), std::string::npos);
}

// The NMI falls after two of the six cycles of INC. The other four still run and store the result,
// and the entry then takes seven more. The return address $C003 is that of the NOP not yet run.
TEST(MicroOpStall, InterruptWaitsForTheProgramToEnd) {
    StallRig rig;
    rig.bus.load(0xC000, {0xEE, 0x00, 0x20, 0xEA});  // INC $2000
    rig.tick(2);
    rig.cpu.setNMILine(true);
    rig.tick(4);
    EXPECT_TRUE(rig.atBoundary());
    EXPECT_EQ(rig.bus.ram[0x2000], 1);
    rig.tick(7);
    EXPECT_EQ(rig.cpu.pc, 0x9000);
    EXPECT_EQ(rig.cpu.records.lastInterrupt.pushedReturn, 0xC003);
}

TEST(MicroOpStall, CliDelaysAPendingIrqByOneInstruction) {
    StallRig rig;
    rig.cpu.sr = 0x24;
    rig.bus.load(0xC000, {0x58, 0xEA, 0xEA});  // CLI; NOP; NOP
    rig.irq.raise(static_cast<uint8_t>(IrqSource::Vic));
    rig.tick(2 + 2);  // CLI, then the NOP still runs
    EXPECT_EQ(rig.cpu.pc, 0xC002);
    rig.tick(7);
    EXPECT_EQ(rig.cpu.pc, 0x8000);
    EXPECT_EQ(rig.cpu.records.lastInterrupt.pushedReturn, 0xC002);
}

// An IRQ that arrives while BA holds a read: a held last cycle (or a branch's held operand fetch)
// samples again, so the request is taken after this instruction; a held opcode fetch keeps the
// decision made before it.
struct HeldIrqCase {
    const char* name;
    std::vector<uint8_t> code;
    // Ticks run with BA high first; 0 holds the opcode fetch itself.
    int ticksBeforeHold;
    // Address of the first instruction that did not run, which shows at which boundary the request
    // was accepted.
    uint16_t pushedReturn;
};

class MicroOpHeldIrq : public ::testing::TestWithParam<HeldIrqCase> {};

TEST_P(MicroOpHeldIrq, IsTakenWhereTheHeldCycleSamples) {
    const HeldIrqCase& c = GetParam();
    StallRig rig;
    rig.cpu.sr = 0x22;  // Z set: BEQ is taken
    for (size_t i = 0; i < c.code.size(); ++i) rig.bus.ram[0xC000 + i] = c.code[i];
    rig.tick(c.ticksBeforeHold);
    rig.cpu.baHigh = false;
    // One tick is held before the line falls, so the request arrives inside the hold and cannot
    // have been sampled earlier.
    rig.tick(1);
    rig.irq.raise(static_cast<uint8_t>(IrqSource::Vic));
    rig.tick(3);
    rig.cpu.baHigh = true;
    // The limit keeps a request that is never taken from looping for ever; the assertion after it
    // then reports the case.
    for (int i = 0; i < 30 && rig.cpu.pc != 0x8000; ++i) rig.tick();
    ASSERT_EQ(rig.cpu.pc, 0x8000) << c.name;
    EXPECT_EQ(rig.cpu.records.lastInterrupt.pushedReturn, c.pushedReturn) << c.name;
}

// The branch at $C000 goes to $C002 + 2 = $C004, and the request must be taken there, before the
// instruction at the target runs. With the held opcode fetch, the NOP at $C000 still runs and
// polls the line itself, giving $C001; accepting the request at once would have pushed $C000. The
// case names contain spaces, so tests are named by index and the text appears in the messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, MicroOpHeldIrq,
    ::testing::Values(HeldIrqCase{"nop held in its last cycle", {0xEA, 0xEA, 0xEA}, 1, 0xC001},
                      HeldIrqCase{"lda abs held in its last cycle", {0xAD, 0x34, 0x12, 0xEA, 0xEA}, 3, 0xC003},
                      HeldIrqCase{"lda abs held in its operand fetch", {0xAD, 0x34, 0x12, 0xEA, 0xEA}, 1, 0xC003},
                      HeldIrqCase{"taken branch held in its operand fetch", {0xF0, 0x02, 0xEA, 0xEA, 0xEA}, 1, 0xC004},
                      HeldIrqCase{"held opcode fetch", {0xEA, 0xEA, 0xEA}, 0, 0xC001}),
    [](const ::testing::TestParamInfo<HeldIrqCase>& info) { return "case" + std::to_string(info.index); });

// CLI, SEI and PLP held by BA in their last cycle (the read after the opcode, or PLP's pull), with
// the IRQ raised before the instruction or while it is held. The held cycle polls again: CLI's and
// SEI's new I already counts there, PLP's pulled I does not, and a request polled before the hold
// stays polled. Cycles as the irqdma programs (tests 6 and 7) measure them on a C64.
struct HeldFlagCase {
    const char* name;
    uint8_t opcode;  // followed by NOPs
    uint8_t status;       // before the instruction
    uint8_t pulled;        // what PLP pulls
    // All but the last cycle: 1 for the two-cycle CLI and SEI, 3 for the four-cycle PLP.
    int cyclesBeforeHold;  // cycles the instruction runs before its last cycle is held
    bool raisedBefore;     // the line is low from the start; else it falls during the hold
    uint16_t pushedReturn; // 0: not taken within the code
    uint8_t pushedI;
};

class MicroOpHeldFlagChange : public ::testing::TestWithParam<HeldFlagCase> {};

TEST_P(MicroOpHeldFlagChange, PollRepeatsWithTheFlagOfTheHeldCycle) {
    const HeldFlagCase& c = GetParam();
    StallRig rig;
    rig.cpu.sr = c.status;
    // A pull raises the stack pointer before it reads, so with $FC PLP takes its byte from $01FD.
    rig.cpu.sp = 0xFC;
    rig.bus.ram[0x01FD] = c.pulled;
    for (uint16_t i = 0; i < 16; ++i) rig.bus.ram[0xC000 + i] = i == 0 ? c.opcode : 0xEA;
    if (c.raisedBefore) rig.irq.raise(static_cast<uint8_t>(IrqSource::Vic));
    rig.tick(c.cyclesBeforeHold);
    rig.cpu.baHigh = false;
    rig.tick(1);
    // Runs in every case. Where raisedBefore is set, the line is already low and this adds no new
    // request.
    rig.irq.raise(static_cast<uint8_t>(IrqSource::Vic));
    rig.tick(3);
    rig.cpu.baHigh = true;
    // Twelve ticks are enough for the latest case: the held last cycle, one NOP of two cycles and
    // seven cycles of entry make ten.
    for (int i = 0; i < 12 && rig.cpu.pc != 0x8000; ++i) rig.tick();
    // For a masked request the loop has simply run out, and the interrupt record must still be
    // empty.
    if (c.pushedReturn == 0) {
        EXPECT_EQ(rig.cpu.records.lastInterrupt.kind, static_cast<uint8_t>(InterruptKind::None)) << c.name;
        return;
    }
    ASSERT_EQ(rig.cpu.pc, 0x8000) << c.name;
    EXPECT_EQ(rig.cpu.records.lastInterrupt.pushedReturn, c.pushedReturn) << c.name;
    EXPECT_EQ(rig.cpu.records.lastInterrupt.pushedSR & CPU::FlagI, c.pushedI) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MicroOpHeldFlagChange,
    ::testing::Values(
        HeldFlagCase{"cli, request during the hold: taken right after cli", 0x58, 0x24, 0x00, 1, false, 0xC001, 0},
        HeldFlagCase{"cli, request before: taken right after cli", 0x58, 0x24, 0x00, 1, true, 0xC001, 0},
        HeldFlagCase{"sei, request during the hold: masked", 0x78, 0x20, 0x00, 1, false, 0, 0},
        HeldFlagCase{"sei, request before: still taken after sei", 0x78, 0x20, 0x00, 1, true, 0xC001,
                     CPU::FlagI},
        HeldFlagCase{"plp setting I, request during the hold: taken after plp", 0x28, 0x20, 0x24, 3, false,
                     0xC001, CPU::FlagI},
        HeldFlagCase{"plp clearing I, request during the hold: after the next instruction", 0x28,
                     0x24, 0x20, 3, false, 0xC002, 0}),
    [](const ::testing::TestParamInfo<HeldFlagCase>& info) { return "case" + std::to_string(info.index); });

// An access that acknowledges the interrupt (a read of CIA1's ICR, a write to the VIC's $D019) takes
// the line away only after the processor's sample in that same cycle: acknowledged in the
// instruction's second-to-last cycle, the request is still taken after it; acknowledged earlier, it
// is gone by the sample. Cycles as the cia-int and irq-ack-vicii programs place them.
struct AckBus : TestBus {
    uint8_t read(uint16_t address) override {
        // The base class makes the access first, and the line is cleared only afterwards, within
        // the same tick.
        const uint8_t value = TestBus::read(address);
        if (address == 0xDC0D && line != nullptr) line->clear(IrqSource::Cia1);
        return value;
    }
    void write(uint16_t address, uint8_t value) override {
        TestBus::write(address, value);
        // The value written does not matter here: any write to this address clears the line, a
        // dummy write included.
        if (address == 0xD019 && line != nullptr) line->clear(IrqSource::Cia1);
    }
    // Every page but the chips' ($D0xx, $DCxx) taken directly by the processor, as the machine's
    // RAM is: the sample must come out the same whether or not the other cycles call the bus.
    void servePlainPagesDirectly() {
        for (int page = 0; page < 256; ++page) {
            // These two pages get no direct pointers, so that their accesses still reach read()
            // and write() above, where the line is cleared.
            if (page == 0xD0 || page == 0xDC) continue;
            plainPages.reads[static_cast<size_t>(page)] = ram.data() + page * 256;
            plainPages.writes[static_cast<size_t>(page)] = ram.data() + page * 256;
        }
        plainPages.stale = false;
        // Set only once the table is filled. It points into this object's own RAM, so the bus must
        // stay where it is.
        fastPages = &plainPages;
    }
    // Not owned. While it is null, accesses acknowledge nothing.
    IRQLine* line = nullptr;
    FastPageTables plainPages;
};

struct AckCase {
    const char* name;
    // May lie just below $DC0D, so that the instruction's own operand fetch is the read that
    // acknowledges.
    uint16_t start;
    std::vector<uint8_t> code;
    // Whether the handler is reached within the test's 24 cycles.
    bool taken;
    uint16_t pushedReturn;
};

class MicroOpAckCycle : public ::testing::TestWithParam<AckCase> {};

TEST_P(MicroOpAckCycle, SampleSeesTheLineFromBeforeTheAccess) {
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "plain pages taken directly" : "every access through the bus");
        const AckCase& c = GetParam();
        AckBus bus;
        if (direct) bus.servePlainPagesDirectly();
        CPU cpu;
        IRQLine irq;
        // The program counter is not set by hand in this test; reset() takes it from this vector,
        // so the vector must be in place before it.
        bus.setWord(0xFFFC, c.start);
        bus.setWord(0xFFFE, 0x8000);
        bus.cpu = &cpu;
        bus.line = &irq;
        cpu.bus = &bus;
        cpu.irqLine = &irq;
        cpu.reset();
        cpu.microOpMode = true;
        cpu.busStallChecks = true;
        cpu.sr = 0x20;
        // The NOPs go in first and the case's bytes over them. The program continues harmlessly
        // after the instruction under test.
        for (int i = 0; i < 32; ++i) bus.ram[static_cast<uint16_t>(c.start + i)] = 0xEA;
        for (size_t i = 0; i < c.code.size(); ++i) bus.ram[static_cast<uint16_t>(c.start + i)] = c.code[i];
        // The line is low before the first tick, so without an acknowledgement the request would
        // be taken right after the first instruction.
        irq.raise(IrqSource::Cia1);
        for (int i = 0; i < 24 && cpu.pc != 0x8000; ++i) cpu.tick();
        EXPECT_EQ(cpu.pc == 0x8000, c.taken) << c.name;
        if (c.taken) {
            EXPECT_EQ(cpu.records.lastInterrupt.pushedReturn, c.pushedReturn) << c.name;
        }
    }
}

// The sample falls in the last cycle but one. For LDA zero page that is cycle 2 of 3, the
// acknowledging read itself, so the request counts and $DC0E is pushed. LDY absolute samples in
// cycle 3 and INC zero page in cycle 4, both after the read in cycle 2, so nothing is taken. INC
// $D019 samples in cycle 5 together with its dummy write. STA $D019 samples in cycle 3, before its
// write in cycle 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, MicroOpAckCycle,
    ::testing::Values(AckCase{"LDA zp with its operand read from the ICR (cycle 2 of 3)", 0xDC0C,
                              {0xA5, 0x10}, true, 0xDC0E},
                      AckCase{"LDY abs with its low byte read from the ICR (cycle 2 of 4)", 0xDC0C,
                              {0xAC, 0x10, 0x00}, false, 0},
                      AckCase{"INC zp with its operand read from the ICR (cycle 2 of 5)", 0xDC0C,
                              {0xE6, 0x10}, false, 0},
                      AckCase{"INC $D019, its dummy write acknowledging (cycle 5 of 6)", 0xC000,
                              {0xEE, 0x19, 0xD0}, true, 0xC003},
                      AckCase{"STA $D019 then NOP (write in the last cycle)", 0xC000,
                              {0x8D, 0x19, 0xD0}, true, 0xC003}),
    [](const ::testing::TestParamInfo<AckCase>& info) { return "case" + std::to_string(info.index); });

// SHA, SHX, SHY and TAS held by BA in the cycle before their store: the byte written loses the AND
// with the base's high byte + 1, the address high byte of a page crossing keeps it. Registers and
// addresses as the real-machine test programs use them.
struct HighByteStoreCase {
    const char* name;
    std::vector<uint8_t> code;
    // Each opcode uses one of these as its index and others for the value: SHX indexes with Y and
    // stores from X, SHY the other way round.
    uint8_t a, x, y;
    uint16_t target;
    uint8_t stored;
    uint8_t storedWhenHeld;
};

class MicroOpHighByteStore : public ::testing::TestWithParam<HighByteStoreCase> {};

TEST_P(MicroOpHighByteStore, HoldBeforeTheStoreDropsTheAndFromTheValueOnly) {
    const HighByteStoreCase& c = GetParam();
    for (const bool held : {false, true}) {
        StallRig rig;
        for (size_t i = 0; i < c.code.size(); ++i) rig.bus.ram[0xC000 + i] = c.code[i];
        // Pointer for the (zp),Y case, whose operand is $FE: base address $0E85. The absolute
        // cases do not read it.
        rig.bus.setWord(0x00FE, 0x0E85);
        rig.cpu.a = c.a;
        rig.cpu.x = c.x;
        rig.cpu.y = c.y;
        const int cycles = CPU::baseCycles[c.code[0]];
        // Leaves two cycles, the one before the store and the store itself. A hold placed here
        // therefore falls on the last read, which is the only place where it changes the value.
        rig.tick(cycles - 2);
        if (held) rig.tickWithBaLow(1);
        rig.tick(2);
        ASSERT_TRUE(rig.atBoundary()) << c.name;
        ASSERT_FALSE(rig.bus.log.empty());
        const TestBus::Access& store = rig.bus.log.back();
        EXPECT_TRUE(store.write) << c.name;
        EXPECT_EQ(store.address, c.target) << c.name << (held ? " held" : "");
        EXPECT_EQ(store.value, held ? c.storedWhenHeld : c.stored) << c.name << (held ? " held" : "");
    }
}

// For $0E85 indexed by $8F the sum is $0F14, a page crossing. SHA stores $EE AND $77 AND $0F =
// $06, and the same $06 replaces the address's high byte, giving $0614. When held, the value is
// $EE AND $77 = $66, but the address stays $0614. In the last case $C1FE + $0C = $C20A, and $FF
// AND $C2 = $C2 leaves the address as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, MicroOpHighByteStore,
    ::testing::Values(
        HighByteStoreCase{"sha abs,y", {0x9F, 0x00, 0x0E}, 0xEE, 0x77, 0x00, 0x0E00, 0x06, 0x66},
        HighByteStoreCase{"sha abs,y crossing", {0x9F, 0x85, 0x0E}, 0xEE, 0x77, 0x8F, 0x0614, 0x06, 0x66},
        HighByteStoreCase{"sha (zp),y crossing", {0x93, 0xFE}, 0xEE, 0x77, 0x8F, 0x0614, 0x06, 0x66},
        HighByteStoreCase{"tas abs,y crossing", {0x9B, 0x85, 0x0E}, 0xEE, 0x77, 0x8F, 0x0614, 0x06, 0x66},
        HighByteStoreCase{"shx abs,y crossing", {0x9E, 0x85, 0x0E}, 0x33, 0x66, 0x8F, 0x0614, 0x06, 0x66},
        HighByteStoreCase{"shy abs,x crossing", {0x9C, 0x85, 0x0E}, 0x33, 0x8F, 0x66, 0x0614, 0x06, 0x66},
        HighByteStoreCase{"shx abs,y crossing into $c2", {0x9E, 0xFE, 0xC1}, 0x00, 0xFF, 0x0C, 0xC20A, 0xC2, 0xFF}),
    [](const ::testing::TestParamInfo<HighByteStoreCase>& info) { return "case" + std::to_string(info.index); });

// ANE with a C64's constant: RDY falling in its operand fetch loses bits 0 and 4 of the constant;
// a held opcode fetch (RDY low before the instruction began) does not.
struct AneHoldCase {
    const char* name;
    uint8_t a, x, immediate;
    int ticksBeforeHold;  // -1: never held
    uint8_t result;
};

class MicroOpAneHold : public ::testing::TestWithParam<AneHoldCase> {};

TEST_P(MicroOpAneHold, ConstantLosesBitsWhenTheOperandFetchIsHeld) {
    const AneHoldCase& c = GetParam();
    StallRig rig;
    // Set explicitly so that the expected results do not depend on the processor's default
    // constant.
    rig.cpu.alu.aneConstant = 0xEF;
    rig.bus.load(0xC000, {0x8B, c.immediate, 0xEA});
    rig.cpu.a = c.a;
    rig.cpu.x = c.x;
    // A count of 1 places the hold on the operand fetch, 0 on the opcode fetch, and -1 skips it.
    if (c.ticksBeforeHold >= 0) {
        rig.tick(c.ticksBeforeHold);
        rig.tickWithBaLow(2);
    }
    while (rig.cpu.pc < 0xC002 || !rig.atBoundary()) rig.tick();
    EXPECT_EQ(rig.cpu.a, c.result) << c.name;
    // N must follow bit 7 of the result, which the $41 and $40 cases check with N clear.
    EXPECT_EQ(rig.cpu.sr & CPU::FlagN, c.result & 0x80) << c.name;
}

// The result is (A OR constant) AND X AND operand. With A = $00, X = $FF and operand $51, the
// constant $EF gives $41; a held operand fetch lowers the constant to $EE and gives $40. With A =
// $F5 either constant yields $FF after the OR, so the result is $C0 with or without the hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, MicroOpAneHold,
    ::testing::Values(AneHoldCase{"constant read", 0x00, 0xFF, 0xFF, -1, 0xEF},
                      AneHoldCase{"constant read, operand fetch held", 0x00, 0xFF, 0xFF, 1, 0xEE},
                      AneHoldCase{"constant read, opcode fetch held", 0x00, 0xFF, 0xFF, 0, 0xEF},
                      AneHoldCase{"loader", 0x00, 0xFF, 0x51, -1, 0x41},
                      AneHoldCase{"loader, operand fetch held", 0x00, 0xFF, 0x51, 1, 0x40},
                      AneHoldCase{"stable bits", 0xF5, 0xFA, 0xC5, 1, 0xC0}),
    [](const ::testing::TestParamInfo<AneHoldCase>& info) { return "case" + std::to_string(info.index); });

TEST(MicroOpStatus, ReportAfterReset) {
    StallRig rig;
    const std::string text = rig.cpu.engine.describe(rig.cpu);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the report begins with this text. Spacing and line breaks count as well.
    EXPECT_EQ(text.rfind("CPU Micro-op Status\n-------------------\nMicro-op test mode:      ON\n", 0), 0u);
    EXPECT_NE(text.find("Active opcode:           $EA\n"), std::string::npos);
    EXPECT_NE(text.find("Last micro-op count:     0\n"), std::string::npos);
    EXPECT_NE(text.find("Current micro-op index:  0\n"), std::string::npos);
    EXPECT_NE(text.find("\nMicro temporaries\n-----------------\nmicroAddress:           $0000\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n\nTotal cycles:            0\n"));
}

TEST(MicroOpStatus, ReportMidProgram) {
    StallRig rig;
    rig.bus.load(0xC000, {0xBD, 0xFF, 0x12});  // LDA $12FF,X
    rig.cpu.x = 1;
    // Fetch, low byte and high byte are done, so two of the four micro-ops have run. The indexed
    // address $12FF + 1 = $1300 is already known, and the page crossing accounts for the extra
    // cycle.
    rig.tick(3);
    const MicroOpView view = rig.cpu.engine.view(rig.cpu);
    EXPECT_TRUE(view.microOpActive);
    EXPECT_EQ(view.activeOpcode, 0xBD);
    EXPECT_EQ(view.microOpCount, 4);
    EXPECT_EQ(view.microOpIndex, 2);
    EXPECT_EQ(view.microAddress, 0x1300);
    EXPECT_EQ(view.microBaseAddress, 0x12FF);
    EXPECT_TRUE(view.microPageCrossed);
    rig.tick(2);
    // When the program ends, its length and end position move to the "last" fields and the current
    // count returns to 0, so the report can still describe the finished instruction.
    EXPECT_EQ(rig.cpu.engine.lastMicroOpCount, 4);
    EXPECT_EQ(rig.cpu.engine.lastMicroOpEndIndex, 4);
    EXPECT_EQ(rig.cpu.engine.microOpCount, 0);
    const std::string text = rig.cpu.engine.describe(rig.cpu);
    EXPECT_NE(text.find("Last opcode PC:          $C000\n"), std::string::npos);
    EXPECT_NE(text.find("Used micro-op path:      yes\n"), std::string::npos);
}

TEST(MicroOpProgramTable, OnlyTheJamOpcodesHaveNoProgram) {
    CPU cpu;
    int without = 0;
    for (int op = 0; op < 256; ++op) {
        // Low nibble 2 below $80 gives eight opcodes, and $92, $B2, $D2 and $F2 make twelve. $82,
        // $A2, $C2 and $E2 share the nibble but are ordinary immediate instructions.
        const bool jam = (op & 0x0F) == 0x02 && (op < 0x80 || op == 0x92 || op == 0xB2 || op == 0xD2 || op == 0xF2);
        EXPECT_EQ(MicroOpEngine::isCapable(static_cast<uint8_t>(op)), !jam) << op;
        if (!MicroOpEngine::isCapable(static_cast<uint8_t>(op))) ++without;
    }
    EXPECT_EQ(without, 12);
}

TEST(MicroOpProgramTable, JamOpcodeFollowsTheJamModeOnTheMicroOpPath) {
    StallRig rig;
    rig.bus.load(0xC000, {0x02, 0xEA});
    rig.cpu.setJamMode(JamMode::NopCompat);
    rig.tick(2);
    EXPECT_TRUE(rig.atBoundary());
    EXPECT_EQ(rig.cpu.pc, 0xC001);
    // A JAM opcode has no micro-op program, so it is handled outside the engine even with micro-op
    // mode on. In NopCompat mode it takes two cycles and moves on by one byte.
    EXPECT_FALSE(rig.cpu.engine.usedMicroOps);
    // Runs the same opcode again on the same rig, so only the JAM mode differs between the two
    // halves.
    rig.cpu.pc = 0xC000;
    rig.cpu.setJamMode(JamMode::Halt);
    rig.tick(3);
    EXPECT_TRUE(rig.cpu.halted);
}

} // namespace
