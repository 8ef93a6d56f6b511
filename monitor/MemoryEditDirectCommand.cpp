/*
 * Supplies the ed command's texts and its way of storing a byte, and leaves reading the arguments,
 * checking them and confirming the write to executeByteEdit, which the e command shares. A monitor
 * line reaches execute, which passes on the words, the help text, a table of messages and a small
 * function that calls Memory::storeRam. The class keeps no state between calls.
 */
#include "monitor/MemoryEditDirectCommand.h"

#include "monitor/MemoryEditCommand.h"

#include <iostream>

#include "board/Memory.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

std::string MemoryEditDirectCommand::name() const { return "ed"; }
std::string MemoryEditDirectCommand::category() const { return "Memory"; }
// The syntax is spelled out here, in help and in the usage text inside execute, so a change of
// arguments has to reach all three.
std::string MemoryEditDirectCommand::summary() const {
    return "ed <addr> <byte> - Direct RAM edit bypassing bus/PLA";
}
std::string MemoryEditDirectCommand::help() const {
    return "ed - Direct RAM edit\n"
           "\n"
           "Usage:\n"
           "    ed <addr> <byte>\n"
           "\n"
           "Description:\n"
           "    Writes directly to underlying RAM at <addr>, ignoring current memory\n"
           "    mapping such as PLA/$01, ROMs, cartridges, and I/O devices.\n"
           "\n"
           "Arguments:\n"
           "    <addr>     RAM address to write, such as $A000 or D020.\n"
           "    <byte>     Byte value to write, such as $00, $EA, or 255.\n"
           "\n"
           "Notes:\n"
           "    - Use this to modify RAM hidden under BASIC/KERNAL/character ROM or I/O.\n"
           "    - This bypasses device side effects.\n"
           "    - ed $D020 $00 writes RAM under I/O; it does not change the border color.\n"
           "\n"
           "Examples:\n"
           "    ed $A000 $01    Write to RAM under BASIC ROM\n"
           "    ed $D020 $00    Write RAM under I/O, not the VIC border register\n";
}

void MemoryEditDirectCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // The initialisers go by position, in the field order of ByteEditTexts: missing, usage,
    // parseError, invalidValue, rangeNote, done, doneTo. The fields are all const char*, so a
    // swapped pair would still compile and print the wrong message.
    static const ByteEditTexts texts = {"Missing byte value.\n", "Usage: ed <addr> <byte>\n",
                                        "Error: invalid address or byte value: ", "Invalid byte value: ",
                                        "Value must be in range $00-$FF.\n", "Direct wrote $", " to RAM $"};
    // Into RAM whatever lies over it; the write watches still apply.
    executeByteEdit(monitor, args, help(), texts,
                    [](Memory& memory, uint16_t address, uint8_t value) { memory.storeRam(address, value); });
}
