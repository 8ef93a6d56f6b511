#include "cpu/CPU.h"
#include "program/MachineBuilder.h"

// The earlier revision starts the C64's processor on the instruction engine; only the monitor's cpu
// command switches the micro-op path on. The VIC's bus stalls are checked either way.
void MachineBuilder::chooseProcessorPaths(CPU& cpu) {
    cpu.busStallChecks = true;
}
