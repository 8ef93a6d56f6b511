// Both execution paths leave the same trace lines and the same per-instruction log lines, so the
// monitor's CPU features work for the C64's processor, which runs on the micro-op path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestBus.h"
#include "cpu/CPU.h"
#include "diagnostics/Logger.h"
#include "diagnostics/TraceManager.h"

namespace {

// A short program touching every traced kind of instruction: JSR/RTS, PHA/PLA, PHP/PLP, a taken and
// a not-taken branch, JMP (ind), BRK/RTI, and IRQs taken after CLI.
struct TracedRig {
    explicit TracedRig(bool microOps, Logger* logger) {
        bus.cpu = &cpu;
        cpu.bus = &bus;
        cpu.irqLine = &irq;
        cpu.traceManager = &trace;
        trace.cpu = &cpu;
        cpu.logger = logger;
        bus.setWord(0xFFFC, 0xC000);
        bus.setWord(0xFFFE, 0xD000);
        bus.load(0xC000, {0x20, 0x00, 0xC1,   // JSR $C100
                          0x48, 0x08, 0x68, 0x28,  // PHA PHP PLA PLP
                          0xD0, 0x02, 0xEA, 0xEA,  // BNE +2 (taken: Z clear after PLA of $24)
                          0xF0, 0x00,              // BEQ (not taken)
                          0x6C, 0x00, 0xC2,        // JMP ($C200)
                          0xEA});
        bus.load(0xC100, {0x60});                  // RTS
        bus.setWord(0xC200, 0xC300);
        bus.load(0xC300, {0x00, 0xEA, 0x58, 0xEA, 0x4C, 0x03, 0xC3});  // BRK; CLI; NOP; JMP $C303
        bus.load(0xD000, {0x40});                  // RTI
        cpu.reset();
        cpu.microOpMode = microOps;
        cpu.busStallChecks = microOps;
        trace.setEnabled(true);
        trace.setCategory(TraceCategory::Cpu, true);
        trace.setCpuDetails(true);
        cpu.loggingEnabled = true;
    }

    void run(int cycles) {
        for (int i = 0; i < cycles; ++i) {
            if (i == 60) irq.raise(static_cast<uint8_t>(IrqSource::Cia1));
            cpu.tick();
        }
        // End on an instruction boundary: the instruction path has already done all of the last one.
        while (cpu.engine.microOpActive || cpu.cyclesLeft != 0) cpu.tick();
    }

    // The trace lines without their stamps: a step of the micro-op path is stamped with its own cycle.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const std::string& line : trace.bufferedLines()) out.push_back(line.substr(line.find("[CPU")));
        return out;
    }

    TestBus bus;
    IRQLine irq;
    TraceManager trace;
    CPU cpu;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(MicroOpTrace, BothPathsLeaveTheSameLinesAndLog) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::filesystem::path wholeLog = dir / "brinvale_microop_whole.txt";
    const std::filesystem::path microLog = dir / "brinvale_microop_micro.txt";
    std::filesystem::remove(wholeLog);
    std::filesystem::remove(microLog);
    std::vector<std::string> wholeLines, microLines;
    {
        Logger wholeLogger(wholeLog.string());
        Logger microLogger(microLog.string());
        TracedRig whole(false, &wholeLogger);
        TracedRig micro(true, &microLogger);
        whole.run(90);
        micro.run(90);
        EXPECT_EQ(whole.cpu.packedRegisters(), micro.cpu.packedRegisters());
        wholeLines = whole.lines();
        microLines = micro.lines();
        wholeLogger.flush();
        microLogger.flush();
    }
    ASSERT_GT(wholeLines.size(), 30u);
    EXPECT_EQ(wholeLines, microLines);
    const auto has = [&](const std::string& text) {
        for (const auto& line : microLines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("[CPU:STACK] JSR at PC=$C000 target=$C100"));
    EXPECT_TRUE(has("[CPU:IRQ] BRK accepted at PC=$C300"));
    EXPECT_TRUE(has("[CPU:IRQ] IRQ accepted at PC="));
    EXPECT_TRUE(has("[CPU]PC=$C000 OPC=$20"));

    // The log lines carry a wall-clock stamp; compare what follows it.
    auto messages = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find("PC = ");
            if (at != std::string::npos) out.push_back(line.substr(at));
        }
        return out;
    };
    const auto wholeMessages = messages(readFile(wholeLog));
    EXPECT_GT(wholeMessages.size(), 10u);
    EXPECT_EQ(wholeMessages, messages(readFile(microLog)));
    std::filesystem::remove(wholeLog);
    std::filesystem::remove(microLog);
}

} // namespace
