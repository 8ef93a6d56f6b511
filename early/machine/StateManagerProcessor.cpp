#include "cpu/CPU.h"
#include "machine/StateManager.h"

// The earlier revision leaves the processor's per-instruction and micro-op state as the "CPUX" chunk
// and the running machine left it. Only the elapsed-cycle count is taken, so no cycle that passed
// before the load reaches the chips as one huge step.
void StateManager::settleProcessor() {
    if (cpu != nullptr) cpu->takeElapsedCycles();
}
