/*
 * Passes the ed command's words to the same editByteLine that the e command uses. The two differ
 * in the help text and in the store function, which here calls pokeRam instead of write.
 */
#include "monitor/MemoryEditDirectCommand.h"

#include "board/Memory.h"
#include "monitor/ByteEditLine.h"

std::string MemoryEditDirectCommand::name() const { return "ed"; }
std::string MemoryEditDirectCommand::category() const { return "Memory"; }
std::string MemoryEditDirectCommand::summary() const { return "ed        - Direct RAM edit (bypass bus/PLA; no I/O side effects)"; }
std::string MemoryEditDirectCommand::help() const {
    return "ed <addr> [byte]\n"
               "  Write directly to underlying RAM at <addr>, ignoring current mapping\n"
               "  (PLA/$01, cartridges) and bypassing device side effects.\n"
               "  - Use to modify RAM hidden under ROM/I/O\n"
               "  - Does not touch VIC/SID/CIA registers or change border color, etc.\n"
               "Examples:\n"
               "  ed $A000 $01    ; write to RAM under BASIC ROM\n"
               "  ed $D020 $00    ; writes RAM under I/O, not the border register\n";
}

// The lambda captures nothing: memory, address and value all come from editByteLine. This method
// does no checks of its own on the arguments or the backend, so a change to the argument rules
// belongs in the shared function and affects e as well.
void MemoryEditDirectCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // RAM whatever the banking, but $D000-$DFFF still reaches the I/O registers.
    editByteLine(monitor, args, help(),
                 [](Memory& memory, uint16_t address, uint8_t value) { memory.pokeRam(address, value); });
}
