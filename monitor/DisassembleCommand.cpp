/*
 * Carries out the monitor's "d" command: picks a start address and a byte span, has Disassembler
 * produce the text, prints it, and remembers where to go on. The start is the typed address, else
 * the end of the previous listing, else the processor's pc. The remembered position lives in the
 * command object, so it lasts as long as that object does.
 */
#include "monitor/DisassembleCommand.h"

#include <iostream>

#include "cpu/CPU.h"
#include "monitor/Disassembler.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"
#include "board/Memory.h"

std::string DisassembleCommand::name() const { return "d"; }
std::string DisassembleCommand::category() const { return "Debugging"; }
std::string DisassembleCommand::summary() const {
    return "d [addr] [count] - Disassemble instructions from PC, last address, or address";
}
std::string DisassembleCommand::help() const {
    return "d - Disassemble memory into 6502 instructions\n"
           "\n"
           "Usage:\n"
           "    d\n"
           "    d <address>\n"
           "    d <address> [count]\n"
           "\n"
           "Modes:\n"
           "    d\n"
           "        Disassembles from the current CPU PC the first time.\n"
           "        After that, continues from the previous disassembly position.\n"
           "\n"
           "    d <address>\n"
           "        Disassembles from the specified address.\n"
           "\n"
           "    d <address> [count]\n"
           "        Disassembles the requested number of instructions from address.\n"
           "\n"
           "Arguments:\n"
           "    <address>   Starting address, such as $C000 or C000.\n"
           "    [count]     Optional number of instructions to disassemble.\n"
           "                Defaults to 20.\n"
           "\n"
           "Examples:\n"
           "    d               Disassemble 20 instructions from PC or last position\n"
           "    d $C000         Disassemble 20 instructions from $C000\n"
           "    d C000 50       Disassemble 50 instructions from $C000\n"
           "\n"
           "Notes:\n"
           "    - Output shows address, opcode bytes, and assembly mnemonic.\n"
           "    - The next plain 'd' continues after the previous disassembly.\n";
}

uint16_t DisassembleCommand::spanEnd(uint16_t start, long span) {
    // Added as long because a 16-bit sum would wrap: $FFF0 plus 60 is $1002C and is held at $FFFF.
    const long end = long(start) + span;
    return end > 0xFFFF ? 0xFFFF : uint16_t(end);
}

Memory* DisassembleCommand::listingMemory(MLMonitor& monitor) {
    if (monitor.backend == nullptr) {
        std::cout << "Monitor backend is not attached.\n";
        return nullptr;
    }
    if (monitor.backend->memory == nullptr) std::cout << "Memory is not attached.\n";
    return monitor.backend->memory;
}

void DisassembleCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // Tested before the memory, so help works with nothing attached.
    if (args.size() > 1 && isHelpRequest(args[1])) {
        std::cout << help() << "\n";
        return;
    }
    Memory* memory = listingMemory(monitor);
    if (memory == nullptr) return;
    // Errors thrown while parsing or listing end in the message below and do not leave the
    // command.
    try {
        uint16_t start = 0;
        long span = kDefaultSpan;
        if (args.size() > 1) {
            start = uint16_t(parseAddress(args[1]));
            if (args.size() > 2) {
                // Parsed before anything is listed, so a bad count prints no partial output.
                const long count = parseCount(args[2]);
                if (count < 1) {
                    std::cout << "Invalid count. Count must be greater than 0.\n";
                    return;
                }
                // A count becomes a span of bytes, not a limit on lines: 5 from $C000 gives an end
                // of $C00F. Counts above $FFFF skip the multiplication, which could overflow a
                // 32-bit long; $10000 already reaches the top of memory from every start.
                span = count > 0xFFFF ? 0x10000 : 3 * count;
            }
        } else if (hasNextAddress) {
            start = nextAddress;
        } else if (monitor.backend->cpu != nullptr) {
            // With neither an address, an earlier listing nor a processor, the start stays at 0.
            start = monitor.backend->cpu->pc;
        }
        uint16_t next = 0;
        const std::string listing =
            Disassembler::disassembleRange(start, spanEnd(start, span), next, *memory);
        // Stored only after the listing has succeeded, so a failed command leaves the old position
        // for the next plain "d".
        nextAddress = next;
        hasNextAddress = true;
        std::cout << listing << "\n";
    } catch (const std::exception& error) {
        std::cout << "Error: invalid address or count: " << error.what() << "\nUsage: d [address] [count]\n";
    }
}
