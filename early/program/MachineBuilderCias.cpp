#include "program/MachineBuilder.h"
#include "program/MachineComponents.h"

// The early chips also write debug-log lines (while the monitor's log command switches them on).
void MachineBuilder::wireCias(MachineComponents& c, TraceManager* traceManager) {
    c.cia1->cassette = c.cassette.get();
    c.cia1->cpu = c.cpu.get();
    c.cia1->irqLine = c.irqLine.get();
    c.cia1->logger = c.logger.get();
    c.cia1->memory = c.memory.get();
    c.cia1->keyboard = c.keyboard.get();
    c.cia1->traceManager = traceManager;
    c.cia1->vic = c.vic.get();
    c.vic->lightPenSource = c.cia1.get();

    c.cia2->cpu = c.cpu.get();
    c.cia2->iecBus = c.iecBus.get();
    c.cia2->logger = c.logger.get();
    c.cia2->driveIECOutputs();
    c.cia2->traceManager = traceManager;
    c.cia2->vic = c.vic.get();
}
