/*
 * Lists memory as 6502 instructions for the "d" command and remembers where to go on. The start is
 * the given address, else the stored nextAddress, else the processor's program counter on first
 * use. The end becomes the new nextAddress, so repeated bare "d" lines walk through memory.
 */
#include "monitor/DisassembleCommand.h"

#include <iostream>

#include "board/Memory.h"
#include "cpu/CPU.h"
#include "monitor/Disassembler.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

std::string DisassembleCommand::name() const { return "d"; }
std::string DisassembleCommand::category() const { return "Debugging"; }
std::string DisassembleCommand::summary() const { return "d <addr> [count] - Disassemble instructions starting at address"; }
std::string DisassembleCommand::help() const {
    return "d <address> [count]\n"
               "    Disassemble memory into 6502 assembly instructions starting\n"
               "    at the specified address.\n"
               "\n"
               "Arguments:\n"
               "    <address>   Starting address to begin disassembly (hex, e.g. $C000).\n"
               "    [count]     Optional number of instructions to disassemble.\n"
               "                Defaults to 20 if not provided.\n"
               "\n"
               "Examples:\n"
               "    d $C000         Disassembles 20 instructions starting at $C000.\n"
               "    d C000 50       Disassembles 50 instructions starting at $C000.\n"
               "\n"
               "Notes:\n"
               "    - The output shows address, opcode bytes, and assembly mnemonic.\n"
               "    - You can use labels or symbols in future versions if symbol table\n"
               "      support is added.\n";
}

void DisassembleCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    if (args.size() > 1 && isHelpRequest(args[1])) {
        std::cout << help() << std::endl;
        return;
    }
    // Leaves before any state changes, so the stored position survives a call without memory.
    if (monitor.backend == nullptr || monitor.backend->memory == nullptr) return;
    try {
        uint16_t start = 0;
        // The span is in bytes, not instructions; a given count is multiplied by 3, the length of
        // the longest 6502 instruction.
        uint32_t span = kDefaultSpan;
        if (args.size() > 1) {
            start = uint16_t(parseAddress(args[1]));
            hasNextAddress = true;
            // Counts wrap as unsigned 32-bit spans: a negative one ends below the start and lists nothing.
            if (args.size() > 2) span = 3u * uint32_t(parseIntCount(args[2]));
        } else if (hasNextAddress) {
            start = nextAddress;
        } else {
            // Without a processor the first listing starts at address 0.
            if (monitor.backend->cpu != nullptr) start = monitor.backend->cpu->pc;
            hasNextAddress = true;
        }
        // The sum is kept in 32 bits so that it cannot wrap to low memory. "d $C000 50" has a span
        // of 150 and ends at $C096; from $FFF0 the same span gives $10086, which the next line
        // caps at $FFFF.
        const uint32_t end = uint32_t(start) + span;
        nextAddress = end > 0xFFFF ? 0xFFFF : uint16_t(end);
        // nextAddress is passed twice, as the end of the range and as the position argument, so it
        // must hold the new end before this call.
        const std::string listing =
            Disassembler::disassembleRange(start, nextAddress, nextAddress, *monitor.backend->memory);
        std::cout << listing << std::endl;
    } catch (const std::exception& error) {
        std::cout << "Error: Invalid address or value: " << error.what() << ". Usage: " << help() << std::endl;
    }
}
