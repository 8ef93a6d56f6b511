// Runs the per-opcode hardware vectors on the instruction path: after one instruction the registers
// and every listed RAM byte must match, and the instruction must take as many ticks as the vector
// lists bus cycles.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "CpuTestData.h"
#include "TestBus.h"
#include "cpu/CPU.h"

namespace {

struct Outcome {
    bool passed = true;
    bool crossesPage = false; // only worked out for the high-byte stores
    std::string detail;
};

Outcome runVector(int opcode, const nlohmann::json& vector) {
    CpuRig rig;
    CPU& cpu = rig.cpu;
    const auto& initial = vector["initial"];
    applyVectorState(cpu, rig.bus, initial);

    const int ticks = rig.step();

    Outcome outcome;
    std::ostringstream why;
    why << vectorStateDifferences(cpu, rig.bus, vector["final"]);
    const int expectedTicks = static_cast<int>(vector["cycles"].size());
    if (ticks != expectedTicks) why << " cycles=" << ticks << " (expected " << expectedTicks << ")";
    outcome.passed = why.str().empty();
    if (isHighByteStoreOpcode(opcode)) outcome.crossesPage = highByteStoreCrossesPage(opcode, initial);
    outcome.detail = vector["name"].get<std::string>() + ":" + why.str();
    return outcome;
}

class SingleStepVectors : public ::testing::TestWithParam<int> {};

TEST_P(SingleStepVectors, MatchesHardware) {
    const int opcode = GetParam();
    const std::string path = singleStepVectorPath(opcode);
    ASSERT_TRUE(std::filesystem::exists(path)) << "vector file missing: " << path;

    std::ifstream file(path);
    const nlohmann::json vectors = nlohmann::json::parse(file);
    ASSERT_FALSE(vectors.empty());

    int passed = 0;
    int crossing = 0;
    std::string firstFailure;
    for (const auto& vector : vectors) {
        const Outcome outcome = runVector(opcode, vector);
        if (outcome.crossesPage) ++crossing;
        if (outcome.passed) {
            ++passed;
        } else if (firstFailure.empty()) {
            firstFailure = outcome.detail;
        }
    }
    const int total = static_cast<int>(vectors.size());
    char label[8];
    std::snprintf(label, sizeof label, "$%02X", opcode);
    RecordProperty("passed", passed);
    RecordProperty("total", total);
    if (isHighByteStoreOpcode(opcode)) {
        // The page-crossing vectors are the ones where the stored byte becomes the address high byte.
        EXPECT_GT(crossing, 0) << "opcode " << label << ": the vectors no longer exercise a page crossing";
    }
    EXPECT_EQ(passed, total) << "opcode " << label << " first failure: " << firstFailure;
}

std::string opcodeName(const ::testing::TestParamInfo<int>& info) {
    char name[8];
    std::snprintf(name, sizeof name, "op%02X", info.param);
    return name;
}

INSTANTIATE_TEST_SUITE_P(AllOpcodes, SingleStepVectors, ::testing::ValuesIn(opcodesBesideJam()), opcodeName);

} // namespace
