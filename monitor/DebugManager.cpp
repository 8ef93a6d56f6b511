/*
 * Builds the monitor, its back end, the tracer and the window controller, links them by raw
 * pointers, and passes calls on to them. The constructor sets the links between these parts; the
 * machine's components come later through the two attach calls, so code here has to cope with a
 * missing processor until then.
 */
#include "monitor/DebugManager.h"

#include <cstdio>
#include <string>

#include "cpu/CPU.h"

DebugManager::DebugManager(std::atomic<uint8_t>* pausedFlag)
    : paused(pausedFlag),
      monitorCore(std::make_unique<MLMonitor>()),
      monitorBackend(std::make_unique<MLMonitorBackend>()),
      tracer(std::make_unique<TraceManager>()),
      monitorController(std::make_unique<MonitorController>(pausedFlag)) {
    monitorController->monitor = monitorCore.get();
    monitorCore->backend = monitorBackend.get();
    monitorCore->attachTraceManager(tracer.get());
    // Remembers where the machine resumes, which makes breakpointStops let that instruction
    // through. Without it a resume at a breakpoint on $C000 would stop there again at once.
    monitorController->resumed = [this] {
        if (monitorBackend->cpu != nullptr) {
            stepOverArmed = true;
            stepOverAddress = monitorBackend->cpu->pc;
        }
    };
}

// The controller goes first because it points at the monitor and its callback captures this
// object.
DebugManager::~DebugManager() {
    monitorController.reset();
    tracer.reset();
    monitorBackend.reset();
    monitorCore.reset();
}

void DebugManager::attachComponents(ICartridgeHost* machine, Cartridge* cartridge, Cassette* cassette, CIA1* cia1,
                                    CIA2* cia2, CPU* cpu, IECBUS* iecBus, IHostLogSwitches* hostLogs,
                                    IRQLine* irqLine, Logger* logger, Memory* memory, PLA* pla, REU* reu, SID* sid,
                                    Vic* vic) {
    // Later calls are ignored whole, so a null passed the first time stays null.
    if (componentsAttached) return;
    componentsAttached = true;
    MLMonitorBackend& b = *monitorBackend;
    b.machine = machine;
    b.window = monitorController.get();
    b.cartridge = cartridge;
    b.cassette = cassette;
    b.cia1 = cia1;
    b.cia2 = cia2;
    b.cpu = cpu;
    b.iecBus = iecBus;
    b.hostLogs = hostLogs;
    b.irqLine = irqLine;
    b.logger = logger;
    b.memory = memory;
    b.pla = pla;
    b.reu = reu;
    b.sid = sid;
    b.vic = vic;
}

void DebugManager::attachTraceCpu(const CPU* cpu) {
    if (traceComponentsAttached) return;
    traceComponentsAttached = true;
    tracer->cpu = cpu;
}

bool DebugManager::checkBreakpoint(uint16_t address) {
    if (!hasBreakpoint(address)) return false;
    char text[64];
    std::snprintf(text, sizeof text, ">>> Breakpoint hit at $%04X", address);
    // Posted before the window opens, so the reason for the stop is already queued.
    monitorCore->postMessage(text);
    monitorController->open();
    return true;
}

void DebugManager::openMonitor() { monitorController->open(); }

void DebugManager::closeMonitor() { monitorController->close(); }

void DebugManager::toggleMonitor() { monitorController->toggle(); }

bool DebugManager::forwardEvent(const SDL_Event& event) { return monitorController->handleEvent(event); }

void DebugManager::pumpMonitor() {
    monitorController->render();
    // Runs on each pump, which hands trace output to its file regularly.
    tracer->log().flushFile();
}
