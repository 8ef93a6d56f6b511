#include "program/EmulationSession.h"

// The earlier revision ends a frame as soon as its cycles reach the budget, even inside a micro-op
// instruction (it continues in the next frame).
bool EmulationSession::framesFinishInstructions() { return false; }

// The earlier serial bus runs each drive at a whole multiple of the machine cycles and has no clock.
void EmulationSession::tellBusTheClock(const MachineTiming&) {}
