#pragma once

struct MachineComponents;

// Sees the processor at each instruction start of the frames a session runs while it is set: the
// conformance runner's judge of a hang. Such a frame runs on the reference loop, since the span loop
// has no place between its steps to ask; the machine runs there as it does on the span loop.
class InstructionWatch {
public:
    virtual ~InstructionWatch() = default;
    // The processor is about to start the instruction (or the interrupt's entry) at its PC.
    virtual void instructionStarts(const MachineComponents& machine) = 0;
};
