#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A program file as it lies in RAM once loaded: load address and bytes.
struct ProgramImage {
    uint16_t load = 0;
    std::vector<uint8_t> bytes;

    // Address after the last byte (what LOAD leaves in the BASIC end pointers).
    uint32_t end() const { return load + static_cast<uint32_t>(bytes.size()); }
    // A PRG (load address first) or a P00, told apart and placed as every program door does
    // (MediaManager::programLayout); nothing when it is too small or runs past $FFFF, `error` saying
    // which in the words of those doors.
    static std::optional<ProgramImage> fromPrg(const std::vector<uint8_t>& file, std::string& error);
};

// How a user starts a loaded program at the READY prompt: a program whose first BASIC line is a SYS
// is entered at the SYS's address (a plain number, or an expression of numbers and PEEKs such as
// SYS PEEK(43)+256*PEEK(44)+26); other BASIC is RUN; machine code loaded elsewhere is entered at its
// load address.
struct ProgramStart {
    enum class Kind { Sys, Run };
    Kind kind = Kind::Run;
    uint16_t address = 0;

    // The line typed into the keyboard buffer, ending in RETURN (at most ten characters).
    std::string typed() const;

    static constexpr uint16_t kBasicStart = 0x0801;
    // `peek` reads the machine's RAM as it stands after the load, for PEEKs in the SYS expression.
    static ProgramStart of(const ProgramImage& image, const std::function<uint8_t(uint16_t)>& peek);
};
