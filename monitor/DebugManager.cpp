#include "monitor/DebugManager.h"

#include <cstdio>
#include <string>

#include "cpu/CPU.h"

DebugManager::DebugManager(std::atomic<uint8_t>* pausedFlag)
    : paused(pausedFlag),
      monitorCore(std::make_unique<MLMonitor>()),
      tracer(std::make_unique<TraceManager>()),
      monitorController(std::make_unique<MonitorController>(pausedFlag)) {
    monitorController->resumed = [this] {
        if (attached.cpu != nullptr) {
            stepOverArmed = true;
            stepOverAddress = attached.cpu->pc;
        }
    };
}

DebugManager::~DebugManager() = default;

void DebugManager::attachComponents(Computer* computer, Cartridge* cartridge, Cassette* cassette, CIA1* cia1,
                                    CIA2* cia2, CPU* cpu, IECBUS* iecBus, IO* io, IRQLine* irqLine,
                                    Keyboard* keyboard, Logger* logger, Memory* memory, PLA* pla, REU* reu, SID* sid,
                                    Vic* vic) {
    if (componentsAttached) return;
    componentsAttached = true;
    attached = Components{computer, cartridge, cassette, cia1, cia2, cpu, iecBus, io,
                          irqLine,  keyboard,  logger,   memory, pla, reu, sid,    vic};
}

void DebugManager::attachTraceComponents(Cartridge* cartridge, CIA1* cia1, CIA2* cia2, CPU* cpu, Memory* memory,
                                         PLA* pla, SID* sid, Vic* vic) {
    if (traceComponentsAttached) return;
    traceComponentsAttached = true;
    tracer->cartridge = cartridge;
    tracer->cia1 = cia1;
    tracer->cia2 = cia2;
    tracer->cpu = cpu;
    tracer->memory = memory;
    tracer->pla = pla;
    tracer->sid = sid;
    tracer->vic = vic;
}

void DebugManager::checkBreakpoint(uint16_t address) {
    if (!hasBreakpoint(address)) return;
    char text[40];
    std::snprintf(text, sizeof text, ">>> Breakpoint hit at $%04X", address);
    monitorCore->postMessage(text);
    openMonitor();
}

void DebugManager::openMonitor() { monitorController->open(); }

void DebugManager::closeMonitor() { monitorController->close(); }

void DebugManager::pumpMonitor() {
    if (monitorCore->breakRequested) {
        monitorCore->breakRequested = false;
        openMonitor();
    }
    MonitorConsole* console = monitorController->console();
    if (console == nullptr || !console->isOpen()) return;
    for (const std::string& line : monitorCore->takeMessages()) console->appendLine(line);
    console->render();
}
