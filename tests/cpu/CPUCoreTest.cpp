// Construction, reset, the cycle step of the instruction path, JAM modes, bus access kinds and the
// per-instruction log line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestBus.h"
#include "cpu/CPU.h"
#include "diagnostics/Logger.h"
#include "diagnostics/TraceManager.h"

namespace {

using Access = TestBus::Access;
// Short names for the access kinds keep each expected bus access in the table below on one line.
constexpr auto R = BusAccessType::Read;
constexpr auto DR = BusAccessType::DummyRead;
constexpr auto W = BusAccessType::Write;
constexpr auto DW = BusAccessType::DummyWrite;
constexpr auto OF = BusAccessType::OpcodeFetch;

TEST(CPUCore, ConstructionValues) {
    CPU cpu;
    EXPECT_EQ(cpu.sp, 0xFD);
    EXPECT_EQ(cpu.sr, 0x20);
    EXPECT_EQ(cpu.opcode, 0xEA);
    EXPECT_EQ(cpu.jamMode(), JamMode::Halt);
    EXPECT_EQ(cpu.cyclesPerFrame, 0u);
    EXPECT_TRUE(cpu.baHigh);
    EXPECT_TRUE(cpu.aecHigh);
    // Every opcode has a handler from construction on, undocumented ones included, so the path for
    // an empty entry is reached only when a test clears one.
    for (const auto& entry : cpu.opcodeTable) EXPECT_TRUE(static_cast<bool>(entry));
}

TEST(CPUCore, ResetLoadsVectorAndClearsRunState) {
    CpuRig rig(0xC123);
    CPU& cpu = rig.cpu;
    EXPECT_EQ(cpu.pc, 0xC123);
    EXPECT_EQ(cpu.instructionPC, 0xC123);
    EXPECT_EQ(cpu.sp, 0xFD);
    // $24 is bit 5 plus I: after a reset an IRQ has to wait until the program clears I.
    EXPECT_EQ(cpu.sr, 0x24);
    EXPECT_EQ(cpu.jamMode(), JamMode::Halt);
    // 262 lines of 65 cycles; the PAL figure further down is 312 lines of 63.
    EXPECT_EQ(cpu.cyclesPerFrame, 17030u);
    EXPECT_EQ(cpu.videoMode, VideoMode::NTSC);
    EXPECT_TRUE(cpu.soLine);
    EXPECT_FALSE(cpu.busAccess.active);

    // A video mode set earlier survives a reset; the log switch and counters do not; records stay.
    cpu.setVideoMode(VideoMode::PAL);
    // Each field gets a value that differs from its reset value, so the checks after reset() can
    // tell cleared from untouched.
    cpu.loggingEnabled = true;
    cpu.a = 5;
    cpu.totalCycles = 99;
    cpu.records.lastJmp.valid = true;
    cpu.nmiPending = true;
    cpu.reset();
    EXPECT_EQ(cpu.cyclesPerFrame, 19656u);
    EXPECT_FALSE(cpu.loggingEnabled);
    EXPECT_EQ(cpu.a, 0);
    EXPECT_EQ(cpu.totalCycles, 0u);
    EXPECT_FALSE(cpu.nmiPending);
    EXPECT_TRUE(cpu.records.lastJmp.valid);
}

// The instruction path does all the work of an instruction in its first tick and spends the others
// counting down. LDA # takes two cycles: A is loaded after tick one with one cycle left, tick two
// only uses that up, and tick three fetches the NOP.
TEST(CPUCore, InstructionRunsOnFirstTickAndCountsItsCycles) {
    CpuRig rig;
    rig.bus.load(0x0200, {0xA9, 0x42, 0xEA}); // LDA #$42; NOP
    CPU& cpu = rig.cpu;
    cpu.tick();
    EXPECT_EQ(cpu.a, 0x42);
    EXPECT_EQ(cpu.cyclesLeft, 1u);
    EXPECT_EQ(cpu.takeElapsedCycles(), 1u);
    cpu.tick();
    EXPECT_EQ(cpu.cyclesLeft, 0u);
    EXPECT_EQ(cpu.pc, 0x0202);
    // Taking the count also moves the mark, so this second call gives 1 and not the total of 2.
    EXPECT_EQ(cpu.takeElapsedCycles(), 1u);
    cpu.tick(); // the next boundary fetches the NOP
    EXPECT_EQ(cpu.instructionPC, 0x0202);
    EXPECT_EQ(cpu.opcode, 0xEA);
}

TEST(CPUCore, ElapsedCyclesAcrossCounterWrap) {
    CpuRig rig;
    CPU& cpu = rig.cpu;
    // Counter and mark must start equal. The tick wraps the counter to 0, and the unsigned
    // difference 0 - $FFFFFFFF is still 1.
    cpu.totalCycles = cpu.cycleMark = 0xFFFFFFFFu;
    cpu.tick();
    EXPECT_EQ(cpu.totalCycles, 0u);
    EXPECT_EQ(cpu.takeElapsedCycles(), 1u);
}

TEST(CPUCore, FetchAtTopOfMemoryWrapsPc) {
    CpuRig rig(0xFFFF);
    rig.bus.ram[0xFFFF] = 0xEA;
    rig.step();
    EXPECT_EQ(rig.cpu.instructionPC, 0xFFFF);
    EXPECT_EQ(rig.cpu.pc, 0x0000);
}

TEST(CPUCore, JamModes) {
    // Halt, the chip's own and the mode a reset selects: the processor stops for good; ticks still
    // count; a reset resumes, in Halt mode again.
    {
        CpuRig rig;
        rig.bus.load(0x0200, {0x02});
        // Set only to show that the reset on the next line puts Halt back; otherwise opcode $02
        // would run as a NOP and the processor would not halt.
        rig.cpu.setJamMode(JamMode::NopCompat);
        rig.cpu.reset();
        rig.cpu.tick();
        EXPECT_TRUE(rig.cpu.halted);
        const uint16_t pc = rig.cpu.pc;
        // Discards the cycle of the JAM itself, so that each pass of the loop measures exactly its
        // own tick.
        rig.cpu.takeElapsedCycles();
        // Recording starts after the JAM has been fetched, so the log stays empty only if the
        // halted processor leaves the bus alone.
        rig.bus.recording = true;
        for (int i = 0; i < 10; ++i) {
            rig.cpu.tick();
            EXPECT_EQ(rig.cpu.takeElapsedCycles(), 1u);
        }
        EXPECT_TRUE(rig.bus.log.empty());
        EXPECT_EQ(rig.cpu.pc, pc);
        rig.cpu.reset();
        EXPECT_FALSE(rig.cpu.halted);
        EXPECT_EQ(rig.cpu.jamMode(), JamMode::Halt);
    }
    // FreezePC: the opcode is fetched again every two cycles.
    {
        CpuRig rig;
        rig.bus.load(0x0200, {0x12});
        rig.cpu.setJamMode(JamMode::FreezePC);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rig.step(), 2);
            EXPECT_EQ(rig.cpu.pc, 0x0200);
        }
    }
    // NopCompat and any unknown mode: a one-byte, two-cycle NOP.
    for (uint8_t mode : {uint8_t{2}, uint8_t{7}}) {
        CpuRig rig;
        rig.bus.load(0x0200, {0xF2});
        // The value 7 names no mode; the cast checks that an unknown number falls back to the NOP
        // behaviour instead of halting.
        rig.cpu.setJamMode(static_cast<JamMode>(mode));
        EXPECT_EQ(rig.step(), 2);
        EXPECT_EQ(rig.cpu.pc, 0x0201);
        EXPECT_FALSE(rig.cpu.halted);
    }
}

TEST(CPUCore, HaltedCyclesEmitJamTrace) {
    CpuRig rig;
    TraceManager trace;
    trace.setEnabled(true);
    trace.setCategory(TraceCategory::Cpu, true);
    trace.setDetail(TraceDetail::CpuJam, true);
    rig.cpu.traceManager = &trace;
    rig.bus.load(0x0200, {0x22});
    rig.cpu.setJamMode(JamMode::Halt);
    rig.cpu.tick(); // executes the JAM
    rig.cpu.tick();
    rig.cpu.tick();
    const auto lines = trace.bufferedLines();
    // Three ticks give two lines: the tick that executes the JAM writes none, each halted tick
    // after it writes one. The assertion also guards the index below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("[CPU:JAM] CPU halted/jammed"), std::string::npos);
}

// One instruction with its starting registers and memory, and the bus accesses it must make in
// order. An expected access lists address, value, whether it is a write, and its kind. Cycles are
// stated separately because they can exceed the accesses: TAX takes two cycles but makes only its
// opcode fetch.
struct AccessCase {
    const char* name;
    std::vector<uint8_t> program; // at $0200
    uint8_t x, y;
    std::vector<std::pair<uint16_t, uint8_t>> memory;
    std::vector<Access> expected; // after the opcode fetch
    int cycles;
};

class BusAccessSequence : public ::testing::TestWithParam<AccessCase> {};

TEST_P(BusAccessSequence, MatchesAddressingRules) {
    const AccessCase& c = GetParam();
    CpuRig rig;
    for (size_t i = 0; i < c.program.size(); ++i) rig.bus.ram[0x0200 + i] = c.program[i];
    // Applied after the program bytes, so an entry at the same address would replace one of them.
    for (const auto& [address, value] : c.memory) rig.bus.ram[address] = value;
    rig.cpu.x = c.x;
    rig.cpu.y = c.y;
    rig.bus.recording = true;
    EXPECT_EQ(rig.step(), c.cycles);
    // Must stop the test here on an empty log, because front() and begin() + 1 below need at least
    // one entry.
    ASSERT_FALSE(rig.bus.log.empty());
    EXPECT_EQ(rig.bus.log.front().type, OF);
    const std::vector<Access> after(rig.bus.log.begin() + 1, rig.bus.log.end());
    // Compares the whole list, so an extra, missing or reordered access fails as well as a wrong
    // one.
    EXPECT_EQ(after, c.expected);
    // The published access must be withdrawn once the instruction is over, address and kind
    // included.
    EXPECT_FALSE(rig.cpu.busAccess.active);
    EXPECT_EQ(rig.cpu.busAccess.type, BusAccessType::None);
    EXPECT_EQ(rig.cpu.busAccess.address, 0);
}

// An indexed access that crosses a page first reads with the high byte not yet corrected: $12F0 +
// $10 reads $1200, then $1300. Stores and read-modify-write make that extra read even without a
// crossing. Zero-page sums stay in the page: $F0 + $20 is $10. In the AHX row A is 0 after reset,
// so the value is 0, and the crossing puts it in place of the high byte: $1310 becomes $0010. The
// branch rows rely on Z being clear after reset.
const AccessCase accessCases[] = {
    {"LdaAbsXWrapsWithDummyRead", {0xBD, 0xFF, 0xFF}, 1, 0, {{0x0000, 0x77}},
     {{0x0201, 0xFF, false, R}, {0x0202, 0xFF, false, R}, {0xFF00, 0x00, false, DR}, {0x0000, 0x77, false, R}}, 5},
    {"LdaAbsYCrossing", {0xB9, 0xF0, 0x12}, 0, 0x10, {},
     {{0x0201, 0xF0, false, R}, {0x0202, 0x12, false, R}, {0x1200, 0, false, DR}, {0x1300, 0, false, R}}, 5},
    {"LdaAbsYNoCrossing", {0xB9, 0xF0, 0x12}, 0, 0x0F, {},
     {{0x0201, 0xF0, false, R}, {0x0202, 0x12, false, R}, {0x12FF, 0, false, R}}, 4},
    {"StaAbsYAlwaysDummyReads", {0x99, 0xF0, 0x12}, 0, 0x0F, {},
     {{0x0201, 0xF0, false, R}, {0x0202, 0x12, false, R}, {0x12FF, 0, false, DR}, {0x12FF, 0, true, W}}, 5},
    {"LdaIndexedIndirectWrapsInZeroPage", {0xA1, 0xFF}, 0, 0, {{0x00FF, 0x34}, {0x0000, 0x12}, {0x1234, 9}},
     {{0x0201, 0xFF, false, R}, {0x00FF, 0x34, false, R}, {0x0000, 0x12, false, R}, {0x1234, 9, false, R}}, 6},
    {"LdxZeroPageY", {0xB6, 0xF0}, 0, 0x20, {},
     {{0x0201, 0xF0, false, R}, {0x00F0, 0, false, DR}, {0x0010, 0, false, R}}, 4},
    {"TaxMakesNoAccess", {0xAA}, 0, 0, {}, {}, 2},
    {"ImpliedNopDummyReadsNextByte", {0xEA, 0x55}, 0, 0, {}, {{0x0201, 0x55, false, DR}}, 2},
    {"IncAbsXReadModifyWrite", {0xFE, 0x00, 0xC0}, 5, 0, {{0xC005, 0x41}},
     {{0x0201, 0x00, false, R}, {0x0202, 0xC0, false, R}, {0xC005, 0x41, false, DR}, {0xC005, 0x41, false, R},
      {0xC005, 0x41, true, DW}, {0xC005, 0x42, true, W}}, 7},
    {"LsrZeroPage", {0x46, 0x10}, 0, 0, {{0x0010, 0x01}},
     {{0x0201, 0x10, false, R}, {0x0010, 0x01, false, R}, {0x0010, 0x01, true, DW}, {0x0010, 0x00, true, W}}, 5},
    {"NopAbsXCrossing", {0x1C, 0xFF, 0x12}, 1, 0, {},
     {{0x0201, 0xFF, false, R}, {0x0202, 0x12, false, R}, {0x1200, 0, false, DR}, {0x1300, 0, false, R}}, 5},
    {"AhxAbsYCarryPutsTheValueOnTheAddressHighByte", {0x9F, 0xF0, 0x12}, 0xFF, 0x20, {},
     {{0x0201, 0xF0, false, R}, {0x0202, 0x12, false, R}, {0x1210, 0, false, DR}, {0x0010, 0x00, true, W}}, 5},
    {"ShxAbsYAndsWithHighBytePlusOne", {0x9E, 0xFF, 0x12}, 0xFF, 1, {},
     {{0x0201, 0xFF, false, R}, {0x0202, 0x12, false, R}, {0x1200, 0, false, DR}, {0x1300, 0x13, true, W}}, 5},
    {"BranchTakenSamePage", {0xD0, 0x7F}, 0, 0, {}, {{0x0201, 0x7F, false, R}, {0x0202, 0, false, DR}}, 3},
    {"BranchNotTakenReadsOnlyOffset", {0xF0, 0x7F}, 0, 0, {}, {{0x0201, 0x7F, false, R}}, 2},
};

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Addressing, BusAccessSequence, ::testing::ValuesIn(accessCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CPUCore, BusAccessIsPublishedDuringTheCall) {
    // A bus that snapshots the processor's published access while it serves the call.
    struct Snooper : CPUBus {
        uint8_t read(uint16_t address) override {
            // Each read overwrites the snapshot, so after a tick only its last read is left.
            seen = cpu->busAccess;
            // Both vector bytes are $02, so the reset starts at $0202; every other address reads
            // as a NOP.
            return address == 0xFFFC || address == 0xFFFD ? 0x02 : 0xEA;
        }
        void write(uint16_t, uint8_t) override {}
        const CPU* cpu = nullptr;
        BusAccess seen;
    } bus;
    CPU cpu;
    // Has to come before the reset, whose vector reads already follow this pointer.
    bus.cpu = &cpu;
    cpu.bus = &bus;
    cpu.reset(); // reads the vector directly: nothing published
    EXPECT_FALSE(bus.seen.active);
    cpu.tick(); // opcode fetch then the NOP's dummy read
    EXPECT_TRUE(bus.seen.active);
    EXPECT_EQ(bus.seen.type, DR);
    // The opcode comes from $0202, so the NOP's dummy read is at the byte after it.
    EXPECT_EQ(bus.seen.address, 0x0203);
    EXPECT_FALSE(cpu.busAccess.active);
}

TEST(CPUCore, InstructionLogLine) {
    const auto path = std::filesystem::temp_directory_path() / "brinvale_cpu_log_test.txt";
    // Removes what an earlier run may have left, so an old line cannot satisfy the search below.
    std::filesystem::remove(path);
    {
        // Declared before the rig, so it outlives the processor that points to it, and the inner
        // scope destroys it before the file is read.
        Logger logger(path.string());
        CpuRig rig(0xC000);
        rig.bus.load(0xC000, {0xA9, 0x00});
        rig.cpu.logger = &logger;
        // Set after the rig is built, because a reset switches logging off.
        rig.cpu.loggingEnabled = true;
        rig.cpu.a = 0x10;
        rig.cpu.y = 0xFF;
        rig.cpu.sp = 0xF3;
        rig.step();
        logger.flush();
    }
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // The line shows the registers before the instruction runs: A is still $10 although LDA #$00
    // clears it. Numbers are lower-case hex without leading zeros, so X prints as a single 0.
    EXPECT_NE(text.str().find("PC = c000, OPCODE = a9, A = 10, X = 0, Y= ff, SP = f3"), std::string::npos) << text.str();
    std::filesystem::remove(path);
}

TEST(CPUCore, EmptyTableEntryIsSkippedButCounted) {
    const auto path = std::filesystem::temp_directory_path() / "brinvale_cpu_unhandled_test.txt";
    std::filesystem::remove(path);
    {
        Logger logger(path.string());
        CpuRig rig;
        rig.bus.load(0x0200, {0xA9, 0x42});
        rig.cpu.opcodeTable[0xA9] = CPU::OpcodeHandler{};
        rig.cpu.logger = &logger;
        rig.cpu.loggingEnabled = true;
        // The two cycles of $A9 still pass although no handler runs.
        EXPECT_EQ(rig.step(), 2);
        EXPECT_EQ(rig.cpu.a, 0);
        // Only the opcode byte is consumed; the operand $42 is left where the next opcode will be
        // fetched.
        EXPECT_EQ(rig.cpu.pc, 0x0201);
        logger.flush();
    }
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // The message gives the opcode in decimal: 169 is $A9.
    EXPECT_NE(text.str().find("Unhandled opcode: 169"), std::string::npos) << text.str();
    std::filesystem::remove(path);
}

TEST(CPUCore, ExecTraceNamesEveryInstruction) {
    CpuRig rig(0xC000);
    TraceManager trace;
    trace.setEnabled(true);
    trace.setCategory(TraceCategory::Cpu, true);
    trace.setDetail(TraceDetail::CpuExec, true);
    trace.cpu = &rig.cpu;
    rig.cpu.traceManager = &trace;
    rig.bus.load(0xC000, {0xA9, 0x41, 0xEA});
    rig.step();
    rig.step();
    const auto lines = trace.bufferedLines();
    ASSERT_EQ(lines.size(), 2u);
    // Unlike the log line, the trace shows A after the instruction, already $41, together with the
    // address the instruction started at.
    EXPECT_NE(lines[0].find("PC=$C000 OPC=$A9  A=$41"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("PC=$C002 OPC=$EA"), std::string::npos) << lines[1];
}

} // namespace
