#pragma once

#include <string>

class CPU;

// The cpu command's reports on the C64's processor: its interrupt and line state, its cycle state,
// the last instruction, the stack, and one report per last-event record the processor keeps. Each
// returns finished text and changes nothing (the stack report reads page 1 through the processor's
// bus). A null processor gives "CPU not attached.\n".
std::string printLastAddressing(const CPU* cpu);
std::string printLastBranch(const CPU* cpu);
std::string printLastInterrupt(const CPU* cpu);
std::string printLastJMP(const CPU* cpu);
std::string printLastJSR(const CPU* cpu);
std::string printLastRTS(const CPU* cpu);
std::string printLastRTI(const CPU* cpu);
std::string printLastPHA(const CPU* cpu);
std::string printLastPHP(const CPU* cpu);
std::string printLastPLA(const CPU* cpu);
std::string printLastPLP(const CPU* cpu);
std::string printCpuIrqState(const CPU* cpu);
std::string printCpuCycles(const CPU* cpu);
std::string printLastInstruction(const CPU* cpu);
// count <= 0 shows 16 entries; more than 256 shows 256.
std::string printCpuStack(const CPU* cpu, int count);
