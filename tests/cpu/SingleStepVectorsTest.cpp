// Runs the per-opcode hardware vectors on the instruction path: after one instruction the registers
// and every listed RAM byte must match, and the instruction must take as many ticks as the vector
// lists bus cycles.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "TestBus.h"
#include "cpu/CPU.h"

namespace {

std::string vectorPath(int opcode) {
    char name[16];
    std::snprintf(name, sizeof name, "%02x.json", opcode);
    return std::string(BRINVALE_TESTDATA_DIR) + "/cpu-singlestep/" + name;
}

bool isJam(int opcode) {
    static const std::set<int> jams = {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2};
    return jams.count(opcode) != 0;
}

// The high-byte stores whose address on a page crossing is unstable on the chip. The processor keeps
// the carried address (the byte written is ANDed with H+1); the vectors' chip instead puts the
// stored byte into the address's high byte. Only the crossing vectors may differ.
bool isHighByteStore(int opcode) {
    return opcode == 0x93 || opcode == 0x9B || opcode == 0x9C || opcode == 0x9E || opcode == 0x9F;
}

struct Outcome {
    bool passed = true;
    bool crossesPage = false; // only worked out for the high-byte stores
    std::string detail;
};

uint8_t initialByte(const nlohmann::json& initial, uint16_t address) {
    for (const auto& cell : initial["ram"])
        if (cell[0].get<uint16_t>() == address) return cell[1].get<uint8_t>();
    return 0;
}

// Whether a high-byte store's indexing carries into the address's high byte.
bool highByteStoreCrossesPage(int opcode, const nlohmann::json& initial) {
    const auto pc = initial["pc"].get<uint16_t>();
    uint16_t base = 0;
    if (opcode == 0x93) {
        const uint8_t zp = initialByte(initial, static_cast<uint16_t>(pc + 1));
        base = static_cast<uint16_t>(initialByte(initial, zp) | (initialByte(initial, static_cast<uint8_t>(zp + 1)) << 8));
    } else {
        base = static_cast<uint16_t>(initialByte(initial, static_cast<uint16_t>(pc + 1)) |
                                     (initialByte(initial, static_cast<uint16_t>(pc + 2)) << 8));
    }
    const uint8_t index = (opcode == 0x9C) ? initial["x"].get<uint8_t>() : initial["y"].get<uint8_t>();
    return (base & 0xFF) + index > 0xFF;
}

Outcome runVector(int opcode, const nlohmann::json& vector) {
    CpuRig rig;
    CPU& cpu = rig.cpu;
    const auto& initial = vector["initial"];
    for (const auto& cell : initial["ram"]) rig.bus.ram[cell[0].get<uint16_t>()] = cell[1].get<uint8_t>();
    cpu.pc = initial["pc"].get<uint16_t>();
    cpu.sp = initial["s"].get<uint8_t>();
    cpu.a = initial["a"].get<uint8_t>();
    cpu.x = initial["x"].get<uint8_t>();
    cpu.y = initial["y"].get<uint8_t>();
    cpu.sr = initial["p"].get<uint8_t>();

    const int ticks = rig.step();

    Outcome outcome;
    std::ostringstream why;
    const auto& final = vector["final"];
    auto check = [&](const char* name, int actual, int expected) {
        if (actual == expected) return;
        outcome.passed = false;
        why << ' ' << name << "=" << actual << " (expected " << expected << ")";
    };
    check("pc", cpu.pc, final["pc"].get<int>());
    check("s", cpu.sp, final["s"].get<int>());
    check("a", cpu.a, final["a"].get<int>());
    check("x", cpu.x, final["x"].get<int>());
    check("y", cpu.y, final["y"].get<int>());
    check("p", cpu.sr, final["p"].get<int>());
    for (const auto& cell : final["ram"]) {
        const auto address = cell[0].get<uint16_t>();
        if (rig.bus.ram[address] != cell[1].get<uint8_t>()) {
            outcome.passed = false;
            why << " ram[" << address << "]=" << int(rig.bus.ram[address]) << " (expected " << cell[1].get<int>() << ")";
        }
    }
    check("cycles", ticks, static_cast<int>(vector["cycles"].size()));
    if (isHighByteStore(opcode)) outcome.crossesPage = highByteStoreCrossesPage(opcode, initial);
    outcome.detail = vector["name"].get<std::string>() + ":" + why.str();
    return outcome;
}

class SingleStepVectors : public ::testing::TestWithParam<int> {};

TEST_P(SingleStepVectors, MatchesHardware) {
    const int opcode = GetParam();
    if (isJam(opcode)) GTEST_SKIP() << "JAM opcodes follow the processor's JAM mode, not the vectors";
    const std::string path = vectorPath(opcode);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "vector file missing: " << path;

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
        } else if (outcome.crossesPage) {
            continue; // the deliberate difference of the high-byte stores
        } else if (firstFailure.empty()) {
            firstFailure = outcome.detail;
        }
    }
    const int total = static_cast<int>(vectors.size());
    char label[8];
    std::snprintf(label, sizeof label, "$%02X", opcode);
    RecordProperty("passed", passed);
    RecordProperty("total", total);
    if (isHighByteStore(opcode)) {
        std::printf("opcode %s: %d/%d vectors match; %d cross a page\n", label, passed, total, crossing);
        EXPECT_TRUE(firstFailure.empty()) << "opcode " << label << " fails without a page crossing: " << firstFailure;
        EXPECT_GE(passed, total - crossing);
        return;
    }
    EXPECT_EQ(passed, total) << "opcode " << label << " first failure: " << firstFailure;
}

std::string opcodeName(const ::testing::TestParamInfo<int>& info) {
    char name[8];
    std::snprintf(name, sizeof name, "op%02X", info.param);
    return name;
}

INSTANTIATE_TEST_SUITE_P(AllOpcodes, SingleStepVectors, ::testing::Range(0, 256), opcodeName);

} // namespace
