/*
 * Runs the monitor's "a" command, which assembles one instruction into memory or opens
 * line-by-line entry. The number of words picks the path: no address or a help word prints the
 * help, an address alone only records where entry starts, and an address with more words is
 * assembled at once through assembleAt. The interactive flag and currentAddress outlive the call
 * and carry the entry state.
 */
#include "monitor/AssembleCommand.h"

#include <iostream>

#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

std::string AssembleCommand::name() const { return "a"; }
std::string AssembleCommand::category() const { return "Debugging"; }
std::string AssembleCommand::summary() const { return "a         - Assemble mnemonic and operand into memory"; }
std::string AssembleCommand::help() const {
    return "a <address> <mnemonic> [operand]\n"
               "\n"
               " Usage:\n"
               "    a $C000 LDA #$01\n"
               "    a $0800 JMP $1000\n"
               "    a $2000 NOP\n"
               "\n"
               " Description:\n"
               "    Assembles a 6502 instruction and writes the resulting opcode and\n"
               "    operand bytes into memory at the given address.\n"
               "\n"
               " Arguments:\n"
               "    <address>   The memory location where the instruction will be written.\n"
               "    <mnemonic>  The 6502 instruction mnemonic (e.g., LDA, STA, JMP).\n"
               "    [operand]   Optional operand for the instruction. Accepts immediate\n"
               "                values (#$nn), zero page addresses ($nn), absolute\n"
               "                addresses ($nnnn), indirect syntax ((...)), and indexed\n"
               "                forms (,X or ,Y).\n"
               "\n"
               " Notes:\n"
               "    - The assembler determines the correct addressing mode based on\n"
               "      the operand syntax.\n"
               "    - After assembly, memory is updated immediately and execution can\n"
               "      continue or be inspected with the 'm' command.\n"
               "    - This command is for one-line assembly. For larger code blocks,\n"
               "      you can enter multiple 'a' commands or load a PRG/CRT file.";
}

// An address that does not parse is left to the monitor's general error line.
void AssembleCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // The size test comes first because args[1] does not exist when the command word stands alone.
    if (args.size() < 2 || isHelpRequest(args[1])) {
        std::cout << help() << std::endl;
        return;
    }
    // Parsed outside the try block below, so a failure leaves this function instead of printing
    // "Assembly error". The cast keeps the low 16 bits.
    const uint16_t address = uint16_t(parseAddress(args[1]));
    if (args.size() == 2) {
        // Nothing is written to memory here, so this path comes before the back end check.
        interactive = true;
        currentAddress = address;
        return;
    }
    if (monitor.backend == nullptr || monitor.backend->memory == nullptr) return;
    try {
        // Everything from the third word on is the instruction: "a $C000 LDA #$01" passes on "LDA"
        // and "#$01".
        assembleAt(monitor, address, joinArguments(args, 2));
    } catch (const std::exception& error) {
        std::cout << "Assembly error: " << error.what() << "\n";
    }
}
