/*
 * Provides the monitor's "a" command: its name, its help texts and the step that runs it. execute
 * checks the arguments and the backend first, then takes one of two paths. With an instruction
 * after the address it assembles that at once through assembleAt. With the address alone it only
 * records the mode and the start address, and later lines are taken by handleInteractiveLine.
 */
#include "monitor/AssembleCommand.h"

#include <iostream>

#include "board/Memory.h"
#include "monitor/Assembler.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

std::string AssembleCommand::name() const { return "a"; }
std::string AssembleCommand::category() const { return "Debugging"; }
std::string AssembleCommand::summary() const {
    return "a <addr> [mnemonic] - Assemble 6502 instruction(s) into memory";
}
std::string AssembleCommand::help() const {
    return "a - Assemble 6502 instructions into memory\n"
           "\n"
           "Usage:\n"
           "    a <address>\n"
           "    a <address> <mnemonic> [operand]\n"
           "\n"
           "Modes:\n"
           "    a <address>\n"
           "        Starts interactive assembly mode at the given address.\n"
           "        Enter one instruction per line.\n"
           "        Press Enter on a blank line, or enter '.', to end assembly.\n"
           "\n"
           "    a <address> <mnemonic> [operand]\n"
           "        Assembles one instruction and writes it directly to memory.\n"
           "\n"
           "Examples:\n"
           "    a $C000\n"
           "    a $C000 LDA #$01\n"
           "    a $0800 JMP $1000\n"
           "    a $2000 NOP\n"
           "    a $C000 STA $D020\n"
           "    a $C000 LDA ($FB),Y\n"
           "\n"
           "Description:\n"
           "    Assembles a 6502 instruction and writes the resulting opcode and\n"
           "    operand bytes into memory at the given address.\n"
           "\n"
           "Arguments:\n"
           "    <address>   The memory location where the instruction will be written.\n"
           "    <mnemonic>  The 6502 instruction mnemonic, such as LDA, STA, JMP, or NOP.\n"
           "    [operand]   Optional operand for the instruction. Accepts immediate\n"
           "                values (#$nn), zero page addresses ($nn), absolute\n"
           "                addresses ($nnnn), indirect syntax ((...)), and indexed\n"
           "                forms (,X or ,Y).\n"
           "\n"
           "Notes:\n"
           "    - The assembler determines the addressing mode from the operand syntax.\n"
           "    - Memory is updated immediately after each assembled instruction.\n"
           "    - In interactive mode, the prompt advances to the next instruction address.\n"
           "    - Use the 'm' command to inspect the bytes after assembly.\n";
}

void AssembleCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // The size test has to come first, since args[1] exists only when there are at least two
    // entries.
    if (args.size() < 2 || isHelpRequest(args[1])) {
        std::cout << help() << "\n";
        return;
    }
    uint16_t address = 0;
    try {
        address = uint16_t(parseAddress(args[1]));
    } catch (const std::exception&) {
        // An address that does not parse ends the command here, before memory, mode or current
        // address has changed.
        std::cout << "Invalid address: " << args[1] << "\nUsage: a <address> [mnemonic] [operand]\n";
        return;
    }
    // assembleAt follows both pointers without testing them, so they are checked before either
    // path. Interactive mode therefore cannot start without a memory to write to.
    if (monitor.backend == nullptr || monitor.backend->memory == nullptr) {
        std::cout << "Monitor backend is not attached.\n";
        return;
    }
    if (args.size() > 2) {
        try {
            // For the arguments a, $C000, LDA and #$01, the entries from index 2 on form the
            // instruction text. The returned next address is dropped, so a single instruction does
            // not move currentAddress.
            assembleAt(monitor, address, joinArguments(args, 2));
        } catch (const std::exception& error) {
            // A line the assembler rejects is reported here and goes no further up into the
            // monitor.
            std::cout << "Assembly error: " << error.what() << "\n";
        }
        return;
    }
    // Nothing is written yet; these two fields are all that carries the session from one line to
    // the next.
    interactive = true;
    currentAddress = address;
    std::cout << "Assembly started at $" << hexWordText(address) << ". Enter blank line or '.' to finish.\n";
}
