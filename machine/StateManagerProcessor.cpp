#include "cpu/CPU.h"
#include "machine/StateManager.h"

void StateManager::settleProcessor() {
    if (cpu == nullptr) return;
    // No cycle has passed since the load: a count left from the file (or from before it) must not
    // reach the chips as one huge step.
    cpu->takeElapsedCycles();
    cpu->resetCycleState();
}
