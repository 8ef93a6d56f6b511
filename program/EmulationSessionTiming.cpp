#include "iec/IECBUS.h"
#include "program/EmulationSession.h"

bool EmulationSession::framesFinishInstructions() { return true; }

// The bus clocks its drives at their own rates against the machine clock.
void EmulationSession::tellBusTheClock(const MachineTiming& timing) { iecBus->driveClock.setC64ClockHz(timing.clockHz); }
