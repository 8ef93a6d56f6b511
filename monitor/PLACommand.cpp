/*
 * Prints what the PLA reports about itself or about one address. The command only sorts out its
 * words and parses the address; the chip object writes the text.
 */
#include "monitor/PLACommand.h"

#include <iostream>

#include "board/PLA.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"

std::string PLACommand::help() const {
    return
        "pla                Show current PLA mode and memory mapping\n"
        "pla $ADDR          Decode a specific address (which chip is mapped)\n";
}

void PLACommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // A missing backend and a missing PLA both become null here, so one test serves both.
    PLA* pla = monitor.backend != nullptr ? monitor.backend->pla : nullptr;
    const char* notAttached = "PLA not attached\n";
    if (args.size() < 2) {
        std::cout << (pla != nullptr ? pla->describe() : notAttached) << "\n";
        return;
    }
    if (args.size() > 2 || isHelpRequest(args[1])) {
        std::cout << "Usage:\n" << help() << "\n";
        return;
    }
    uint32_t address = 0;
    try {
        // Parsed before the PLA is checked, so a bad address is reported as such even when no PLA
        // is attached.
        address = parseAddress(args[1]);
    } catch (const std::exception&) {
        std::cout << "Invalid address: " << args[1] << "\n";
        return;
    }
    std::cout << (pla != nullptr ? pla->describeAddress(uint16_t(address)) : notAttached) << "\n";
}
