/*
 * Picks between the backend's warm and cold reset from the first operand and prints the help text
 * on request. Words after the first operand are not looked at.
 */
#include "monitor/ResetCommand.h"

#include <iostream>

#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"

std::string ResetCommand::name() const { return "reset"; }
std::string ResetCommand::category() const { return "System"; }
std::string ResetCommand::summary() const { return "reset     - Reset the computer (warm or cold)"; }
std::string ResetCommand::help() const {
    return "reset [warm|cold]\n"
               "    Reset the emulated computer.\n"
               "\n"
               "Arguments:\n"
               "    warm   Perform a warm reset (default).\n"
               "    cold   Perform a cold reset (power cycle).\n"
               "\n"
               "Examples:\n"
               "    reset         Perform a warm reset\n"
               "    reset cold    Perform a full cold reset\n";
}

// Only the exact word "cold" resets cold; anything else, or nothing, resets warm.
void ResetCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // Help has to be tested before the reset choice, because an unrecognised word means a warm
    // reset and a help request would otherwise restart the machine.
    if (args.size() > 1 && isHelpRequest(args[1])) {
        std::cout << help() << std::endl;
        return;
    }
    // With no backend the command ends without a message.
    if (monitor.backend == nullptr) return;
    if (args.size() > 1 && args[1] == "cold")
        monitor.backend->coldReset();
    else
        monitor.backend->warmReset();
}
