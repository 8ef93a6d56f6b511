#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpu/CPUBus.h"
#include "diagnostics/ScratchDir.h"

// Runs the acme cross-assembler on a source text (6510 with the undocumented opcodes) and answers
// the plain binary; gaps between "* =" blocks come out as $00.
inline std::vector<uint8_t> acmeAssemble(const ScratchDir& scratch, const std::string& body) {
    const std::string source = scratch.file("acme-in.asm");
    const std::string binary = scratch.file("acme-out.bin");
    const std::string errors = scratch.file("acme-err.txt");
    writeWholeFile(source, "!cpu 6510\n" + body);
    std::remove(binary.c_str());
    const std::string command = std::string(BRINVALE_ACME) + " -f plain -o '" + binary + "' '" + source + "' 2>'" +
                                errors + "' >/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << readWholeFile(errors) << "\n--- source ---\n" << body;
    const std::string bytes = readWholeFile(binary);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A flat 64 KB RAM behind the processor's bus interface.
class RamBus : public CPUBus {
public:
    uint8_t read(uint16_t address) override {
        ++reads;
        return ram[address];
    }
    void write(uint16_t address, uint8_t value) override { ram[address] = value; }
    void load(uint16_t address, const std::vector<uint8_t>& bytes) {
        for (uint8_t byte : bytes) ram[address++] = byte;
    }

    std::array<uint8_t, 65536> ram{};
    uint64_t reads = 0;
};

// Test programs put one instruction in each 4-byte slot from $C000, so that an instruction's bytes
// can be found without knowing the lengths of the ones before it.
struct SlotProgram {
    static constexpr uint16_t base = 0xC000;
    std::string source;
    std::vector<std::string> lines;

    uint16_t nextSlot() const { return uint16_t(base + 4 * lines.size()); }
    void add(const std::string& line) {
        char origin[24];
        std::snprintf(origin, sizeof origin, "* = $%04x\n", nextSlot());
        source += origin + line + "\n";
        lines.push_back(line);
    }
};
