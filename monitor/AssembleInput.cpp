/*
 * Turns instruction text into bytes in memory, for single commands and for interactive sessions.
 * handleInteractiveLine trims each line, ends the session or passes the text to assembleAt, and
 * keeps the address that comes back for the next prompt.
 */
#include "monitor/AssembleCommand.h"

#include <iostream>

#include "board/Memory.h"
#include "monitor/Assembler.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

// Interactive assembly and the one-line store are the same in every build; only the command's texts
// and its execute step differ, so they live apart from AssembleCommand.cpp.

std::string AssembleCommand::promptText() const { return hexWordText(currentAddress) + " > "; }

uint16_t AssembleCommand::assembleAt(MLMonitor& monitor, uint16_t address, const std::string& text) {
    // The whole line is assembled before the first write, so an exception here leaves memory
    // untouched.
    const AssembledInstruction instruction = Assembler().assembleLine(text, address);
    std::string line = hexWordText(address) + ": ";
    for (size_t i = 0; i < instruction.bytes.size(); ++i) {
        // The cast wraps at 64K: the second byte of an instruction at $FFFF goes to $0000.
        monitor.backend->memory->write(uint16_t(address + i), instruction.bytes[i]);
        line += hexByteText(instruction.bytes[i]) + " ";
    }
    std::cout << line << "   " << text << "\n";
    return instruction.nextAddress;
}

bool AssembleCommand::handleInteractiveLine(MLMonitor& monitor, const std::string& line) {
    if (!interactive) return false;
    const std::string text = trimWhitespace(line);
    if (text.empty() || text == ".") {
        interactive = false;
        std::cout << "Assembly ended.\n";
        return true;
    }
    // The session stays open here, and a blank line or "." still ends it because that is tested
    // earlier.
    if (monitor.backend == nullptr || monitor.backend->memory == nullptr) {
        std::cout << "Monitor backend is not attached.\n";
        return true;
    }
    try {
        // If this throws, currentAddress keeps its value and the same address is prompted again.
        currentAddress = assembleAt(monitor, currentAddress, text);
    } catch (const std::exception& error) {
        std::cout << "Assembly error: " << error.what() << "\n";
    }
    return true;
}
