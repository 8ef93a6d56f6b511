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

void MemoryEditCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    if (args.size() < 2 || isHelpRequest(args[1])) {
        std::cout << help() << "\n";
        return;
    }
    if (args.size() < 3) {
        std::cout << "Missing value.\nUsage: e <addr> <value>\n";
        return;
    }
    if (monitor.backend == nullptr || monitor.backend->memory == nullptr) {
        std::cout << "Monitor backend is not attached.\n";
        return;
    }
    uint16_t address = 0;
    uint32_t value = 0;
    try {
        address = uint16_t(parseAddress(args[1]));
        value = parseAddress(args[2]);
    } catch (const std::exception&) {
        std::cout << "Error: invalid address or value.\nUsage: e <addr> <value>\n";
        return;
    }
    if (value > 0xFF) {
        std::cout << "Invalid value: " << args[2] << "\nValue must be in byte range $00-$FF.\n";
        return;
    }
    monitor.backend->memory->write(address, uint8_t(value));
    std::cout << "Wrote $" << hexByteText(uint8_t(value)) << " to $" << hexWordText(address) << "\n";
}
