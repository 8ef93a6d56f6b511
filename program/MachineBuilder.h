#pragma once

class Computer;
class CPU;
class TraceManager;
struct MachineComponents;
struct MachineRuntimeState;
struct MachineRomConfig;

// Wires an assembled component set: creates the glue objects and hands every component the plain
// pointers and callbacks it needs. Running it again on the same set gives the same wiring.
class MachineBuilder {
public:
    virtual ~MachineBuilder() = default;
    static void assemble(Computer& computer, MachineComponents& components, MachineRuntimeState& runtimeState,
                         MachineRomConfig& romConfig);
    // Which engine the C64's processor starts on (program/MachineBuilderProcessor.cpp; each program
    // has its own).
    static void chooseProcessorPaths(CPU& cpu);
    // Hands both CIAs their collaborators (program/MachineBuilderCias.cpp; each chip design has its
    // own).
    static void wireCias(MachineComponents& components, TraceManager* traceManager);
};
