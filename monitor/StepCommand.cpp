/*
 * Runs one processor instruction from the monitor and prints the registers it leaves behind.
 * execute() takes the back end from steppingBackend(), which has already told the user what is
 * wrong when it answers null. If the program counter sits in a recognised raster wait, the machine
 * first runs ahead to the awaited line. The disassembly is printed before the step, because an
 * instruction can change memory, and registerLine() then formats the result.
 */
#include "monitor/StepCommand.h"

#include <cstdio>
#include <iostream>

#include "board/Memory.h"
#include "cpu/CPU.h"
#include "monitor/Disassembler.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"
#include "video/Vic.h"

std::string StepCommand::name() const { return "t"; }
std::string StepCommand::category() const { return "CPU/Execution"; }
std::string StepCommand::summary() const { return "t         - Step one CPU instruction"; }
std::string StepCommand::help() const {
    return "t    Execute exactly one CPU instruction and then return to the monitor.\n"
           "     After stepping, registers are shown automatically.\n"
           "Examples:\n"
           "    t        Step one CPU instruction";
}

std::string StepCommand::registerLine(const CPU& cpu, bool withFlagBits) {
    // The low 16 bits are PC; A, X, Y, SP and P follow in one byte each, so P starts at bit 48.
    const uint64_t packed = cpu.packedRegisters();
    const uint8_t status = uint8_t(packed >> 48);
    std::string line = "PC=$" + hexWordText(uint16_t(packed)) + "  A=$" + hexByteText(uint8_t(packed >> 16)) +
                       "  X=$" + hexByteText(uint8_t(packed >> 24)) + "  Y=$" + hexByteText(uint8_t(packed >> 32)) +
                       "  SP=$" + hexByteText(uint8_t(packed >> 40)) + "  P=$" + hexByteText(status);
    if (!withFlagBits) return line + "  (NV-BDIZC)\n";
    line += "  (NV-BDIZC=";
    // Goes from N in bit 7 down to C in bit 0. Bit 5 prints as a dash whatever its value, so P=$24
    // gives 00-00100.
    for (int bit = 7; bit >= 0; --bit) line += bit == 5 ? '-' : ((status >> bit) & 1 ? '1' : '0');
    return line + ")\n";
}

MLMonitorBackend* StepCommand::steppingBackend(MLMonitor& monitor) {
    MLMonitorBackend* backend = monitor.backend;
    if (backend == nullptr || backend->cpu == nullptr || backend->memory == nullptr) {
        std::cout << "Monitor backend is not attached.\n";
        return nullptr;
    }
    return backend;
}

void StepCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    if (args.size() > 1 && isHelpRequest(args[1])) {
        std::cout << help() << "\n";
        return;
    }
    MLMonitorBackend* backend = StepCommand::steppingBackend(monitor);
    if (backend == nullptr) return;
    const uint16_t pc = backend->cpu->pc;
    uint8_t line = 0;
    if (monitor.detectRasterWait(pc, line) && backend->vic != nullptr && uint8_t(backend->vic->rasterLine) != line) {
        std::cout << "[Monitor] Raster wait detected at $" << formatHex(pc, 0) << ", fast-forwarding to line $"
                  << formatHex(line, 0) << "\n";
        backend->runUntilRasterLine(line);
    }
    std::cout << Disassembler::disassembleInstruction(pc, *backend->memory) << "\n";
    backend->stepInstruction();
    std::cout << registerLine(*backend->cpu, true);
}
