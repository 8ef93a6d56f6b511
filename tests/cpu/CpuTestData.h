#pragma once
// The public processor test data both execution paths are checked against: the whole-instruction-set
// functional image and the per-opcode hardware vectors (one JSON file of single-instruction cases per
// opcode, each with the state before and after and the bus cycles in between).

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestBus.h"
#include "cpu/CPU.h"
#include "tests/support/TestData.h"

constexpr uint16_t FunctionalImageEntry = 0x0400;
constexpr uint16_t FunctionalImageSuccessLoop = 0x3469;

inline std::string functionalImagePath() {
    return TestData::path("cpu-functional/6502_functional_test.bin");
}

// The whole image, or fewer than 65536 bytes when it is missing.
inline std::vector<uint8_t> loadFunctionalImage() {
    std::ifstream file(functionalImagePath(), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline std::string singleStepVectorPath(int opcode) {
    char name[16];
    std::snprintf(name, sizeof name, "%02x.json", opcode);
    return TestData::path("cpu-singlestep/") + name;
}

inline bool isJamOpcode(int opcode) {
    switch (opcode) {
    case 0x02: case 0x12: case 0x22: case 0x32: case 0x42: case 0x52:
    case 0x62: case 0x72: case 0x92: case 0xB2: case 0xD2: case 0xF2:
        return true;
    default:
        return false;
    }
}

// Every opcode but the JAM opcodes, which follow the processor's JAM mode, not the chip's lock-up the
// vectors record: the opcodes a vector test runs on.
inline std::vector<int> opcodesBesideJam() {
    std::vector<int> opcodes;
    for (int opcode = 0; opcode < 256; ++opcode) {
        if (!isJamOpcode(opcode)) opcodes.push_back(opcode);
    }
    return opcodes;
}

// AHX/TAS/SHX/SHY: on a page crossing the chip replaces the address's high byte by the stored byte
// (the register ANDed with the base's high byte + 1).
inline bool isHighByteStoreOpcode(int opcode) {
    return opcode == 0x93 || opcode == 0x9B || opcode == 0x9C || opcode == 0x9E || opcode == 0x9F;
}

// A byte of a vector's RAM list; 0 where the list does not name the address.
inline uint8_t vectorRamByte(const nlohmann::json& ram, uint16_t address) {
    for (const auto& cell : ram)
        if (cell[0].get<uint16_t>() == address) return cell[1].get<uint8_t>();
    return 0;
}

// Whether a high-byte store's indexing carries into the address's high byte.
inline bool highByteStoreCrossesPage(int opcode, const nlohmann::json& initial) {
    const auto pc = initial["pc"].get<uint16_t>();
    const auto& ram = initial["ram"];
    uint16_t base = 0;
    if (opcode == 0x93) {
        const uint8_t zp = vectorRamByte(ram, static_cast<uint16_t>(pc + 1));
        base = static_cast<uint16_t>(vectorRamByte(ram, zp) | (vectorRamByte(ram, static_cast<uint8_t>(zp + 1)) << 8));
    } else {
        base = static_cast<uint16_t>(vectorRamByte(ram, static_cast<uint16_t>(pc + 1)) |
                                     (vectorRamByte(ram, static_cast<uint16_t>(pc + 2)) << 8));
    }
    const uint8_t index = (opcode == 0x9C) ? initial["x"].get<uint8_t>() : initial["y"].get<uint8_t>();
    return (base & 0xFF) + index > 0xFF;
}

// Puts a vector's "initial" RAM bytes and registers in place.
inline void applyVectorState(CPU& cpu, TestBus& bus, const nlohmann::json& initial) {
    for (const auto& cell : initial["ram"]) bus.ram[cell[0].get<uint16_t>()] = cell[1].get<uint8_t>();
    cpu.pc = initial["pc"].get<uint16_t>();
    cpu.sp = initial["s"].get<uint8_t>();
    cpu.a = initial["a"].get<uint8_t>();
    cpu.x = initial["x"].get<uint8_t>();
    cpu.y = initial["y"].get<uint8_t>();
    cpu.sr = initial["p"].get<uint8_t>();
}

// What differs from a vector's "final" registers and RAM bytes; empty when all match.
inline std::string vectorStateDifferences(const CPU& cpu, const TestBus& bus, const nlohmann::json& final) {
    std::ostringstream out;
    auto check = [&](const std::string& name, unsigned actual, unsigned expected) {
        if (actual != expected) out << ' ' << name << '=' << std::hex << actual << " (expected " << expected << ")" << std::dec;
    };
    check("pc", cpu.pc, final["pc"].get<unsigned>());
    check("s", cpu.sp, final["s"].get<unsigned>());
    check("a", cpu.a, final["a"].get<unsigned>());
    check("x", cpu.x, final["x"].get<unsigned>());
    check("y", cpu.y, final["y"].get<unsigned>());
    check("p", cpu.sr, final["p"].get<unsigned>());
    for (const auto& cell : final["ram"]) {
        const auto address = cell[0].get<uint16_t>();
        char name[16];
        std::snprintf(name, sizeof name, "ram[$%04X]", address);
        check(name, bus.ram[address], cell[1].get<unsigned>());
    }
    return out.str();
}
