// The per-opcode hardware vectors on the micro-op path: after one instruction the registers and RAM
// must match, and every cycle's bus access (address, value, read or write) must be the chip's.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "TestBus.h"
#include "cpu/CPU.h"

namespace {

std::string microVectorPath(int opcode) {
    char name[16];
    std::snprintf(name, sizeof name, "%02x.json", opcode);
    return std::string(BRINVALE_TESTDATA_DIR) + "/cpu-singlestep/" + name;
}

bool isJamOpcode(int opcode) {
    static const std::set<int> jams = {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2};
    return jams.count(opcode) != 0;
}

// AHX/TAS/SHX/SHY: on a page crossing the chip replaces the address's high byte by the stored byte;
// the processor keeps the carried address on both paths (one behaviour), so only those vectors differ.
bool isHighByteStoreOpcode(int opcode) {
    return opcode == 0x93 || opcode == 0x9B || opcode == 0x9C || opcode == 0x9E || opcode == 0x9F;
}

uint8_t byteOf(const nlohmann::json& ram, uint16_t address) {
    for (const auto& cell : ram)
        if (cell[0].get<uint16_t>() == address) return cell[1].get<uint8_t>();
    return 0;
}

bool highByteStoreCrosses(int opcode, const nlohmann::json& initial) {
    const auto pc = initial["pc"].get<uint16_t>();
    const auto& ram = initial["ram"];
    uint16_t base = 0;
    uint8_t index = initial["y"].get<uint8_t>();
    if (opcode == 0x93) {
        const uint8_t zp = byteOf(ram, static_cast<uint16_t>(pc + 1));
        base = static_cast<uint16_t>(byteOf(ram, zp) | (byteOf(ram, static_cast<uint8_t>(zp + 1)) << 8));
    } else {
        base = static_cast<uint16_t>(byteOf(ram, static_cast<uint16_t>(pc + 1)) |
                                     (byteOf(ram, static_cast<uint16_t>(pc + 2)) << 8));
        if (opcode == 0x9C) index = initial["x"].get<uint8_t>();
    }
    return ((base ^ static_cast<uint16_t>(base + index)) & 0xFF00) != 0;
}

struct MicroRig {
    MicroRig() {
        bus.cpu = &cpu;
        cpu.bus = &bus;
        cpu.irqLine = &irq;
        bus.setWord(0xFFFC, 0x0200);
        cpu.reset();
        cpu.microOpMode = true;
        cpu.busStallChecks = true;
    }

    // Runs one whole instruction; returns the ticks it took.
    int runInstruction() {
        int ticks = 0;
        do {
            cpu.tick();
            ++ticks;
        } while ((cpu.microOpActive || cpu.cyclesLeft != 0) && ticks < 64);
        return ticks;
    }

    TestBus bus;
    IRQLine irq;
    CPU cpu;
};

// Runs one vector; returns an empty text when it matched, else what differed.
std::string runVector(MicroRig& rig, const nlohmann::json& test) {
    const auto& initial = test["initial"];
    const auto& final = test["final"];
    CPU& cpu = rig.cpu;
    for (const auto& cell : initial["ram"]) rig.bus.ram[cell[0].get<uint16_t>()] = cell[1].get<uint8_t>();
    cpu.resetCycleState();
    cpu.cyclesLeft = 0;
    cpu.irqSuppress = false;
    cpu.nmiPending = false;
    cpu.pc = initial["pc"].get<uint16_t>();
    cpu.sp = initial["s"].get<uint8_t>();
    cpu.a = initial["a"].get<uint8_t>();
    cpu.x = initial["x"].get<uint8_t>();
    cpu.y = initial["y"].get<uint8_t>();
    cpu.sr = initial["p"].get<uint8_t>();
    rig.bus.log.clear();
    rig.bus.recording = true;
    const int ticks = rig.runInstruction();
    rig.bus.recording = false;

    std::ostringstream out;
    const auto& cycles = test["cycles"];
    if (ticks != static_cast<int>(cycles.size())) out << " ticks " << ticks << " want " << cycles.size() << ";";
    if (rig.bus.log.size() != static_cast<size_t>(ticks)) out << " " << rig.bus.log.size() << " accesses in " << ticks << " ticks;";
    for (size_t i = 0; i < cycles.size() && i < rig.bus.log.size(); ++i) {
        const auto& want = cycles[i];
        const TestBus::Access& got = rig.bus.log[i];
        const bool wantWrite = want[2].get<std::string>() == "write";
        if (got.address != want[0].get<uint16_t>() || got.value != want[1].get<uint8_t>() || got.write != wantWrite) {
            char text[96];
            std::snprintf(text, sizeof text, " cycle %zu: got %04X %02X %s want %04X %02X %s;", i + 1, got.address,
                          got.value, got.write ? "w" : "r", want[0].get<unsigned>(), want[1].get<unsigned>(),
                          wantWrite ? "w" : "r");
            out << text;
            break;
        }
    }
    auto check = [&](const char* name, unsigned got, unsigned want) {
        if (got != want) out << " " << name << " " << std::hex << got << " want " << want << std::dec << ";";
    };
    check("pc", cpu.pc, final["pc"].get<unsigned>());
    check("s", cpu.sp, final["s"].get<unsigned>());
    check("a", cpu.a, final["a"].get<unsigned>());
    check("x", cpu.x, final["x"].get<unsigned>());
    check("y", cpu.y, final["y"].get<unsigned>());
    check("p", cpu.sr, final["p"].get<unsigned>());
    for (const auto& cell : final["ram"]) {
        const auto address = cell[0].get<uint16_t>();
        if (rig.bus.ram[address] != cell[1].get<uint8_t>()) {
            check("ram", rig.bus.ram[address], cell[1].get<unsigned>());
            break;
        }
    }
    // Leave the RAM clean for the next vector.
    for (const auto& cell : initial["ram"]) rig.bus.ram[cell[0].get<uint16_t>()] = 0;
    for (const TestBus::Access& access : rig.bus.log) rig.bus.ram[access.address] = 0;
    return out.str();
}

class MicroOpVectors : public ::testing::TestWithParam<int> {};

TEST_P(MicroOpVectors, MatchesChipCycleByCycle) {
    const int opcode = GetParam();
    if (isJamOpcode(opcode)) {
        GTEST_SKIP() << "JAM opcodes follow the processor's JAM mode, not the chip's lock-up";
    }
    std::ifstream file(microVectorPath(opcode));
    if (!file) GTEST_SKIP() << "test data missing: " << microVectorPath(opcode);
    const nlohmann::json tests = nlohmann::json::parse(file);
    ASSERT_FALSE(tests.empty());

    MicroRig rig;
    int passed = 0;
    int keptDifferent = 0;
    for (const auto& test : tests) {
        const std::string diff = runVector(rig, test);
        if (diff.empty()) {
            ++passed;
            continue;
        }
        if (isHighByteStoreOpcode(opcode) && highByteStoreCrosses(opcode, test["initial"])) {
            ++keptDifferent;
            continue;
        }
        ADD_FAILURE() << "vector \"" << test["name"].get<std::string>() << "\":" << diff;
    }
    RecordProperty("passed", passed);
    RecordProperty("keptDifferent", keptDifferent);
    EXPECT_EQ(passed + keptDifferent, static_cast<int>(tests.size()));
}

std::string opcodeName(const ::testing::TestParamInfo<int>& info) {
    char name[8];
    std::snprintf(name, sizeof name, "op_%02X", info.param);
    return name;
}

INSTANTIATE_TEST_SUITE_P(AllOpcodes, MicroOpVectors, ::testing::Range(0, 256), opcodeName);

} // namespace
