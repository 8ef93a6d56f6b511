#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "diagnostics/TraceManager.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorController.h"

class Cartridge;
class Cassette;
class CIA1;
class CIA2;
class CPU;
class ICartridgeHost;
class IECBUS;
class IHostLogSwitches;
class IRQLine;
class Logger;
class Memory;
class PLA;
class REU;
class SID;
class Vic;

// Owner of the machine-language monitor, its back end, the trace manager and the monitor window's
// controller; serves the run loop's breakpoint test and the monitor window once per pass.
class DebugManager {
public:
    explicit DebugManager(std::atomic<uint8_t>* pausedFlag);
    virtual ~DebugManager();
    DebugManager(const DebugManager&) = delete;
    DebugManager& operator=(const DebugManager&) = delete;

    // Only the first call of each has an effect.
    void attachComponents(ICartridgeHost* machine, Cartridge* cartridge, Cassette* cassette, CIA1* cia1, CIA2* cia2,
                          CPU* cpu, IECBUS* iecBus, IHostLogSwitches* hostLogs, IRQLine* irqLine, Logger* logger,
                          Memory* memory, PLA* pla, REU* reu, SID* sid, Vic* vic);
    void attachTraceCpu(const CPU* cpu);

    bool hasAnyBreakpoint() const { return monitorCore->hasAnyBreakpoint(); }
    // A watchpoint hit stops the machine inside a processor step.
    bool hasAnyWatchpoint() const { return !monitorCore->writeWatches().empty() || !monitorCore->readWatches().empty(); }
    bool hasBreakpoint(uint16_t address) const { return monitorCore->hasBreakpoint(address); }
    // The run loop's test at an instruction start: true when the machine must stop here. Right after
    // a resume the instruction at the resume address runs once, so "g" gets past its breakpoint.
    bool breakpointStops(uint16_t address) {
        if (stepOverArmed && address == stepOverAddress) return false;
        stepOverArmed = false;
        return hasBreakpoint(address);
    }
    // Called after a processor step while a step-over is armed: once the instruction has started
    // (or the processor moved elsewhere) the breakpoint applies again.
    void noteStepped(bool instructionInProgress, uint16_t pc) {
        if (instructionInProgress || pc != stepOverAddress) stepOverArmed = false;
    }
    // Queues ">>> Breakpoint hit at $XXXX" and opens the monitor window when the address is one.
    bool checkBreakpoint(uint16_t address);
    void openMonitor();
    // Closing resumes the machine; the instruction at the current address is stepped over once.
    void closeMonitor();
    void toggleMonitor();
    bool forwardEvent(const SDL_Event& event);
    void pumpMonitor();

    MLMonitor* monitor() const { return monitorCore.get(); }
    MLMonitorBackend* backend() const { return monitorBackend.get(); }
    TraceManager* traceManager() const { return tracer.get(); }
    MonitorController* controller() const { return monitorController.get(); }

    std::atomic<uint8_t>* paused = nullptr;
    bool stepOverArmed = false;
    uint16_t stepOverAddress = 0;

private:
    // Declared in construction order; destroyed controller first.
    std::unique_ptr<MLMonitor> monitorCore;
    std::unique_ptr<MLMonitorBackend> monitorBackend;
    std::unique_ptr<TraceManager> tracer;
    std::unique_ptr<MonitorController> monitorController;
    bool componentsAttached = false;
    bool traceComponentsAttached = false;
};
