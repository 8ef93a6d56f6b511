/*
 * Turns the words of an edit line into an address and a byte and hands both to the caller's store
 * function, which decides how the byte reaches memory.
 */
#include "monitor/ByteEditLine.h"

#include <iostream>

#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"
#include "monitor/MonitorCommand.h"

void editByteLine(MLMonitor& monitor, const std::vector<std::string>& args, const std::string& help,
                  void (*store)(Memory&, uint16_t, uint8_t)) {
    if (args.size() < 3 || MonitorCommand::isHelpRequest(args[1])) {
        std::cout << "Usage: " << help << std::endl;
        return;
    }
    if (monitor.backend == nullptr || monitor.backend->memory == nullptr) return;
    try {
        const uint16_t address = uint16_t(MonitorCommand::parseAddress(args[1]));
        const uint8_t value = uint8_t(MonitorCommand::parseAddress(args[2]));
        // Both words are parsed before this call, so a bad value leaves memory untouched.
        store(*monitor.backend->memory, address, value);
    } catch (const std::exception& error) {
        std::cout << "Error: Invalid address or value: " << error.what() << ". Usage: " << help << std::endl;
    }
}
