// The per-opcode hardware vectors on the micro-op path: after one instruction the registers and RAM
// must match, and every cycle's bus access (address, value, read or write) must be the chip's.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "CpuTestData.h"
#include "TestBus.h"
#include "cpu/CPU.h"

namespace {

// Loads a vector into a micro-op processor, runs one instruction and compares tick count, logged
// bus accesses and final state. MicroOpVectors gets one opcode as its parameter, reads that
// opcode's file and passes each vector to runVector. One rig serves the whole file, so runVector
// resets leftover processor state before a vector and clears the touched RAM after it. Differences
// come back as text, and an empty text counts as a pass.
struct MicroRig : CpuRig {
    MicroRig() {
        cpu.microOpMode = true;
        cpu.busStallChecks = true;
    }

    // Runs one whole instruction; returns the ticks it took.
    int runInstruction() {
        // The first tick starts the instruction, so the end is tested only after it. The cap of 64
        // ends a run that never finishes, which then shows up as a wrong tick count.
        int ticks = 0;
        do {
            cpu.tick();
            ++ticks;
        } while ((cpu.engine.microOpActive || cpu.cyclesLeft != 0) && ticks < 64);
        return ticks;
    }
};

// Runs one vector; returns an empty text when it matched, else what differed.
std::string runVector(MicroRig& rig, const nlohmann::json& test) {
    const auto& initial = test["initial"];
    const auto& final = test["final"];
    CPU& cpu = rig.cpu;
    // A vector that failed may have left an instruction half done or an interrupt pending, which
    // would otherwise spill into this one.
    cpu.resetCycleState();
    cpu.cyclesLeft = 0;
    cpu.irqSuppress = false;
    cpu.nmiPending = false;
    applyVectorState(cpu, rig.bus, initial);
    // The old log is emptied here and not at the end of the last run, because the clean-up below
    // still reads it.
    rig.bus.log.clear();
    rig.bus.recording = true;
    const int ticks = rig.runInstruction();
    rig.bus.recording = false;

    std::ostringstream out;
    const auto& cycles = test["cycles"];
    if (ticks != static_cast<int>(cycles.size())) out << " ticks " << ticks << " want " << cycles.size() << ";";
    // The 6502 uses the bus in every cycle, so ticks and accesses must be equal in number.
    if (rig.bus.log.size() != static_cast<size_t>(ticks)) out << " " << rig.bus.log.size() << " accesses in " << ticks << " ticks;";
    // Stops at the shorter list; a difference in length has been reported above.
    for (size_t i = 0; i < cycles.size() && i < rig.bus.log.size(); ++i) {
        const auto& want = cycles[i];
        const TestBus::Access& got = rig.bus.log[i];
        const bool wantWrite = want[2].get<std::string>() == "write";
        // Only the first wrong cycle is described, counted from 1, as later ones often just follow
        // from it.
        if (got.address != want[0].get<uint16_t>() || got.value != want[1].get<uint8_t>() || got.write != wantWrite) {
            char text[96];
            std::snprintf(text, sizeof text, " cycle %zu: got %04X %02X %s want %04X %02X %s;", i + 1, got.address,
                          got.value, got.write ? "w" : "r", want[0].get<unsigned>(), want[1].get<unsigned>(),
                          wantWrite ? "w" : "r");
            out << text;
            break;
        }
    }
    out << vectorStateDifferences(cpu, rig.bus, final);
    // Leave the RAM clean for the next vector.
    for (const auto& cell : initial["ram"]) rig.bus.ram[cell[0].get<uint16_t>()] = 0;
    // Also clears what the instruction wrote, even at a wrong address. A byte left behind could
    // change a later vector that does not list that address.
    for (const TestBus::Access& access : rig.bus.log) rig.bus.ram[access.address] = 0;
    return out.str();
}

class MicroOpVectors : public ::testing::TestWithParam<int> {};

TEST_P(MicroOpVectors, MatchesChipCycleByCycle) {
    const int opcode = GetParam();
    std::ifstream file(singleStepVectorPath(opcode));
    ASSERT_TRUE(file.is_open()) << "test data missing: " << singleStepVectorPath(opcode);
    const nlohmann::json tests = nlohmann::json::parse(file);
    // Without this an empty file would pass with 0 of 0 vectors.
    ASSERT_FALSE(tests.empty());

    MicroRig rig;
    int passed = 0;
    for (const auto& test : tests) {
        const std::string diff = runVector(rig, test);
        if (diff.empty()) {
            ++passed;
            continue;
        }
        ADD_FAILURE() << "vector \"" << test["name"].get<std::string>() << "\":" << diff;
    }
    RecordProperty("passed", passed);
    EXPECT_EQ(passed, static_cast<int>(tests.size()));
}

std::string opcodeName(const ::testing::TestParamInfo<int>& info) {
    char name[8];
    // GoogleTest does not accept spaces or punctuation such as "$" in parameter names, hence a
    // plain form like op_A9.
    std::snprintf(name, sizeof name, "op_%02X", info.param);
    return name;
}

// Leaves 244 tests, the 256 opcodes less the 12 JAM opcodes.
INSTANTIATE_TEST_SUITE_P(AllOpcodes, MicroOpVectors, ::testing::ValuesIn(opcodesBesideJam()), opcodeName);

} // namespace
