/*
 * Passes the e command's words to editByteLine, which it shares with the ed command. What this
 * command supplies is its own help text and the function that stores a byte, here an ordinary
 * memory write.
 */
#include "monitor/MemoryEditCommand.h"

#include "board/Memory.h"
#include "monitor/ByteEditLine.h"

std::string MemoryEditCommand::name() const { return "e"; }
std::string MemoryEditCommand::category() const { return "Memory"; }
std::string MemoryEditCommand::summary() const { return "e         - Edit memory"; }
std::string MemoryEditCommand::help() const {
    return "e <addr> [value]   - Edit memory at $addr";
}

void MemoryEditCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // Through the processor's bus: banking, I/O registers and the write watches apply.
    editByteLine(monitor, args, help(),
                 [](Memory& memory, uint16_t address, uint8_t value) { memory.write(address, value); });
}
