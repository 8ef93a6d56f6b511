// The processor's trace and log lines as they reach the diagnostics classes.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "cpu/CPU.h"
#include "cpu/CPUBus.h"
#include "diagnostics/Logger.h"
#include "diagnostics/TraceManager.h"

namespace {

// Every address is plain storage, so program, stack and vectors share one 64 KB array, and a
// 16-bit address cannot index past its end.
class FlatRam final : public CPUBus {
public:
    uint8_t read(uint16_t address) override { return ram[address]; }
    void write(uint16_t address, uint8_t value) override { ram[address] = value; }
    std::array<uint8_t, 65536> ram{};
};

// A processor on flat RAM, reset into `program` at $C000.
struct Machine {
    explicit Machine(const std::vector<uint8_t>& program) {
        std::copy(program.begin(), program.end(), ram.ram.begin() + 0xC000);
        // The reset vector is stored low byte first: $00 at $FFFC and $C0 at $FFFD give $C000. It
        // has to be in place before reset() runs.
        ram.ram[0xFFFC] = 0x00;
        ram.ram[0xFFFD] = 0xC0;
        cpu.bus = &ram;
        cpu.reset();
    }
    // cyclesLeft is 0 between instructions, so the loop ticks once before testing it. The halted
    // test ends the loop for a stopped processor whose count might not return to 0.
    void runInstructions(int count) {
        for (int i = 0; i < count; ++i) {
            do {
                cpu.tick();
            } while (cpu.cyclesLeft != 0 && !cpu.halted);
        }
    }
    FlatRam ram;
    CPU cpu;
};

bool anyLineContains(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& line : lines) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(TraceCpu, ExecLineReadsTheAttachedProcessor) {
    CPU cpu;
    TraceManager tm;
    tm.setEnabled(true);
    tm.setAllCategories(true);
    tm.setAllDetails(true);
    // All switches are on here, yet no line appears, because the registers it would print come
    // from tm.cpu, which is still null.
    tm.traceCpuExec(0xC000, 0xA9, TraceTimestamp{});
    EXPECT_EQ(tm.bufferedLineCount(), 0u) << "no processor attached";

    tm.cpu = &cpu;
    cpu.a = 0x10;
    cpu.x = 0x00;
    cpu.y = 0xFF;
    cpu.sp = 0xF3;
    cpu.sr = 0x24;
    tm.traceCpuExec(0xC000, 0xA9, TraceTimestamp{7, 0x10, 16});
    // The registers are read at the moment of the call: the line already buffered keeps P=00100100
    // ($24), and the next one shows P=11111111.
    cpu.sr = 0xFF;
    tm.traceCpuExec(0x0001, 0x02, TraceTimestamp{});
    EXPECT_EQ(tm.bufferedLines(),
              (std::vector<std::string>{
                  "[7 010.016][CPU]PC=$C000 OPC=$A9  A=$10  X=$00  Y=$FF  SP=$F3  P=00100100",
                  "[0 000.000][CPU]PC=$0001 OPC=$02  A=$10  X=$00  Y=$FF  SP=$F3  P=11111111"}));

    tm.setDetail(TraceDetail::CpuExec, false);
    tm.traceCpuExec(0xC000, 0xA9, TraceTimestamp{});
    EXPECT_EQ(tm.bufferedLineCount(), 2u);
}

TEST(TraceCpu, RunningProcessorEmitsExecStackAndJamLinesOnBothPaths) {
    for (const bool microOpPath : {false, true}) {
        // LDA #$00; PHA; JAM
        Machine m({0xA9, 0x00, 0x48, 0x02});
        TraceManager tm;
        tm.cpu = &m.cpu;
        m.cpu.traceManager = &tm;
        m.cpu.microOpMode = microOpPath;
        m.cpu.setJamMode(JamMode::Halt);
        tm.setEnabled(true);
        tm.setCategory(TraceCategory::Cpu, true);
        tm.setCpuDetails(true);
        for (int cycle = 0; cycle < 12; ++cycle) {  // 2 + 3 cycles, then the JAM and jammed cycles
            m.cpu.tick();
        }

        const std::vector<std::string> lines = tm.bufferedLines();
        ASSERT_FALSE(lines.empty()) << microOpPath;
        EXPECT_NE(lines.front().find("[CPU]PC=$C000 OPC=$A9  A=$00"), std::string::npos)
            << microOpPath << ": " << lines.front();
        // rfind with position 0 matches only at the start, so this checks that the line opens with
        // a stamp.
        EXPECT_EQ(lines.front().rfind("[", 0), 0u);
        EXPECT_TRUE(anyLineContains(lines, "[CPU:STACK] PUSH addr=$01")) << microOpPath;
        // LDA #$00 fills $C000 and $C001, so $C002 is the address of the PHA opcode itself.
        EXPECT_TRUE(anyLineContains(lines, "[CPU:STACK] PHA at PC=$C002")) << microOpPath;
        EXPECT_TRUE(anyLineContains(lines, "[CPU:JAM] CPU halted/jammed")) << microOpPath;
    }
}

TEST(TraceCpu, NothingIsRecordedWithEverySwitchOff) {
    // LDA #$00; PHA; JMP $C000. Thirty instructions make ten rounds, so the exec and stack trace
    // points are passed repeatedly.
    Machine m({0xA9, 0x00, 0x48, 0x4C, 0x00, 0xC0});
    TraceManager tm;
    tm.cpu = &m.cpu;
    m.cpu.traceManager = &tm;
    tm.setAllCategories(true);
    tm.setAllDetails(true);  // everything but the global switch
    m.runInstructions(30);
    EXPECT_EQ(tm.bufferedLineCount(), 0u);
}

TEST(TraceCpu, InstructionLogLineReachesTheLog) {
    ScratchDir dir;
    const std::string path = dir.file("debug.txt");
    {
        // The enclosing block destroys the Logger before the file is read, so its pending text has
        // been written by then.
        Logger logger(path);
        Machine m({0xA9, 0x00});
        m.cpu.logger = &logger;
        m.cpu.a = 0x10;
        m.cpu.x = 0x00;
        m.cpu.y = 0xFF;
        m.cpu.sp = 0xF3;
        m.runInstructions(1);
        EXPECT_EQ(logger.pendingCharacters(), 0u) << "the log switch is off after reset";
        // The first run moved past the LDA, so pc goes back to execute it again with logging on.
        // That first run also loaded A with 0, which is why the line shows A = 0 and not the $10
        // set above.
        m.cpu.pc = 0xC000;
        m.cpu.loggingEnabled = true;
        m.runInstructions(1);
    }
    const std::string text = readWholeFile(path);
    EXPECT_NE(text.find("[INFO] PC = c000, OPCODE = a9, A = 0, X = 0, Y= ff, SP = f3\n"), std::string::npos)
        << text;
}
