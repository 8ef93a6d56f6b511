/*
 * Chooses between the backend's two resets from one optional word and confirms on the console
 * which one was done. Help and the backend check come first, so nothing is reset for a help
 * request or without a machine.
 */
#include "monitor/ResetCommand.h"

#include <iostream>

#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"

std::string ResetCommand::name() const { return "reset"; }
std::string ResetCommand::category() const { return "System"; }
std::string ResetCommand::summary() const { return "reset [warm|cold] - Reset the computer"; }
std::string ResetCommand::help() const {
    return "reset - Reset the emulated computer\n"
           "\n"
           "Usage:\n"
           "    reset\n"
           "    reset warm\n"
           "    reset cold\n"
           "\n"
           "Arguments:\n"
           "    warm   Perform a warm reset. This is the default.\n"
           "    cold   Perform a cold reset / power cycle.\n"
           "\n"
           "Examples:\n"
           "    reset         Perform a warm reset\n"
           "    reset warm    Perform a warm reset\n"
           "    reset cold    Perform a full cold reset\n";
}

void ResetCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    if (args.size() > 1 && isHelpRequest(args[1])) {
        std::cout << help() << "\n";
        return;
    }
    if (monitor.backend == nullptr) {
        std::cout << "Monitor backend is not attached.\n";
        return;
    }
    // No argument counts as "warm", so plain "reset" and "reset warm" take the same path. The
    // words are compared exactly.
    const std::string kind = args.size() > 1 ? args[1] : "warm";
    if (kind == "warm") {
        monitor.backend->warmReset();
        std::cout << "Warm reset performed.\n";
    } else if (kind == "cold") {
        monitor.backend->coldReset();
        std::cout << "Cold reset performed.\n";
    } else {
        // An unknown word resets nothing; it is echoed with the usage line.
        std::cout << "Unknown reset type: " << kind << "\nUsage: reset [warm|cold]\n";
    }
}
