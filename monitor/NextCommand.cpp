/*
 * Steps one instruction, but lets a called subroutine run through as if it were part of that step.
 * The opcode at the program counter decides the path: JSR runs the processor up to the address
 * behind it, anything else takes a single step. Both paths end by printing the registers.
 */
#include "monitor/NextCommand.h"

#include <iostream>

#include "board/Memory.h"
#include "cpu/CPU.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"
#include "monitor/StepCommand.h"

std::string NextCommand::name() const { return "n"; }
std::string NextCommand::category() const { return "CPU/Execution"; }
std::string NextCommand::summary() const { return "n         - Step over subroutine"; }
std::string NextCommand::help() const {
    return "n\n"
           "    Step over the current instruction.\n"
           "    If the instruction at the current PC is a JSR (subroutine call),\n"
           "    execution continues until the matching RTS returns, and then control\n"
           "    returns to the monitor.\n"
           "    Otherwise, behaves the same as 't' (single step).\n"
           "\n"
           "Examples:\n"
           "    n        Step over one instruction\n";
}

// Help is answered first, so it works without a backend to step.
void NextCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    if (args.size() > 1 && isHelpRequest(args[1])) {
        std::cout << help() << "\n";
        return;
    }
    MLMonitorBackend* backend = StepCommand::steppingBackend(monitor);
    if (backend == nullptr) return;
    // Copied before anything runs, because stepping moves the processor's own pc.
    const uint16_t pc = backend->cpu->pc;
    if (backend->memory->read(pc) == 0x20) {
        // JSR is three bytes long, so a call at $C000 comes back to $C003. The cast wraps at the
        // top of memory: $FFFE gives $0001.
        const uint16_t returnAddress = uint16_t(pc + 3);
        // Only the processor runs: a subroutine waiting for a raster line, a timer or a key would
        // never return, so the wait is given up.
        if (!backend->runProcessorTo(returnAddress, kCycleLimit)) {
            std::cout << "Step over stopped after " << kCycleLimit << " cycles: the subroutine did not return to $"
                      << hexWordText(returnAddress) << "\n";
        }
    } else {
        backend->stepInstruction();
    }
    // Also printed after the wait was given up, so the user sees where the processor stands.
    std::cout << StepCommand::registerLine(*backend->cpu, false);
}
