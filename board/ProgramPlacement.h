#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class Memory;

// Where a program's bytes may go: from its start address up to the end of the C64's 64 KiB, never
// around it. Every road by which a program enters memory (a PRG or P00 file, a T64 entry, the
// program image of a save state, the conformance runner's program) asks here before the first
// byte is written, so a program that would wrap into the processor port, zero page and the stack is
// refused in the same words everywhere. A program of no bytes is refused by its container, as too
// small, before it gets here.
class ProgramPlacement {
public:
    static constexpr uint32_t kMemoryEnd = 0x10000;
    static constexpr const char* kTooLarge = "Error: Program is too large for 64k RAM!";

    static bool fits(uint16_t start, size_t length) { return length <= kMemoryEnd - start; }
    // Empty when `length` bytes from `start` fit below the end of memory; kTooLarge otherwise.
    static std::string refusal(uint16_t start, size_t length);
    // Writes a program that fits from `start` on: through the processor's view, where a cartridge
    // that stays in and the banking decide where each byte lands, or straight into RAM. The one
    // writer of every program door, so a file lands alike whichever door it came through.
    static void place(Memory& memory, uint16_t start, std::span<const uint8_t> bytes, bool throughProcessor);
};
