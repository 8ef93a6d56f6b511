/*
 * Writes one byte to memory from the command line. The checking, parsing and reporting sit in a
 * free function that takes its wording and its store operation from the caller, so another
 * byte-writing command can reuse them with a different way of storing. The edit command supplies
 * its own texts and a store through the processor's bus.
 */
#include "monitor/MemoryEditCommand.h"

#include <iostream>

#include "board/Memory.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

std::string MemoryEditCommand::name() const { return "e"; }
std::string MemoryEditCommand::category() const { return "Memory"; }
std::string MemoryEditCommand::summary() const { return "e <addr> <value> - Edit memory"; }
std::string MemoryEditCommand::help() const {
    return "e - Edit memory\n"
           "\n"
           "Usage:\n"
           "    e <addr> <value>\n"
           "\n"
           "Arguments:\n"
           "    <addr>     Memory address to write, such as $C000 or C000.\n"
           "    <value>    Byte value to write, such as $00, $FF, or 255.\n"
           "\n"
           "Examples:\n"
           "    e $C000 $EA\n"
           "    e $0801 0\n"
           "    e D020 6\n";
}

// Every check comes before the store, so a rejected line leaves memory unchanged. The store is a
// plain function pointer: a lambda passed here cannot capture anything.
void executeByteEdit(MLMonitor& monitor, const std::vector<std::string>& args, const std::string& help,
                     const ByteEditTexts& texts, void (*store)(Memory&, uint16_t, uint8_t)) {
    if (args.size() < 2 || MonitorCommand::isHelpRequest(args[1])) {
        std::cout << help << "\n";
        return;
    }
    if (args.size() < 3) {
        std::cout << texts.missing << texts.usage;
        return;
    }
    if (monitor.backend == nullptr || monitor.backend->memory == nullptr) {
        std::cout << "Monitor backend is not attached.\n";
        return;
    }
    uint16_t address = 0;
    uint32_t value = 0;
    try {
        address = uint16_t(MonitorCommand::parseAddress(args[1]));
        // The value is read with the address parser and kept in 32 bits until the range test.
        // Narrowed at once, $100 would become 0 and be written instead of refused.
        value = MonitorCommand::parseAddress(args[2]);
    } catch (const std::exception& error) {
        std::cout << texts.parseError << error.what() << "\n" << texts.usage;
        return;
    }
    if (value > 0xFF) {
        std::cout << texts.invalidValue << args[2] << "\n" << texts.rangeNote;
        return;
    }
    store(*monitor.backend->memory, address, uint8_t(value));
    std::cout << texts.done << hexByteText(uint8_t(value)) << texts.doneTo << hexWordText(address) << "\n";
}

void MemoryEditCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // The last two texts are joined around the numbers, so each must carry its own spaces and
    // dollar sign.
    static const ByteEditTexts texts = {"Missing value.\n", "Usage: e <addr> <value>\n",
                                        "Error: invalid address or value: ", "Invalid value: ",
                                        "Value must be in byte range $00-$FF.\n", "Wrote $", " to $"};
    // Through the processor's bus: banking, I/O registers and the write watches apply.
    executeByteEdit(monitor, args, help(), texts,
                    [](Memory& memory, uint16_t address, uint8_t value) { memory.write(address, value); });
}
