#pragma once

class Computer;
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
};
