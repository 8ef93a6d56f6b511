#include "cpu/CPU.h"
#include "program/MachineBuilder.h"

// The C64's processor runs cycle by cycle on the micro-op path, with the VIC's bus stalls checked.
void MachineBuilder::chooseProcessorPaths(CPU& cpu) {
    cpu.microOpMode = true;
    cpu.busStallChecks = true;
}
