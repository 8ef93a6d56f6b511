/*
 * Reads an optional start address and an optional force word in either order, then leaves the
 * monitor so the machine runs. The words are parsed first, the IRQ check follows, and only then
 * are the program counter and the active flag touched, so a refused command changes neither.
 */
#include "monitor/GoCommand.h"

#include <iostream>
#include <optional>

#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorIrqWarning.h"

std::string GoCommand::name() const { return "g"; }
std::string GoCommand::category() const { return "CPU/Execution"; }
std::string GoCommand::summary() const { return "g [addr|force] - Start execution"; }
std::string GoCommand::help() const {
    return "g                - Start execution\n"
               "g <addr>         - Start execution at $addr\n"
               "g force          - Start execution even if monitor-forced IRQ is active\n"
               "g <addr> force   - Start at $addr even if monitor-forced IRQ is active\n";
}

void GoCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // args[0] is the command word, so more than three entries means more than two operands.
    if (args.size() > 1 && (isHelpRequest(args[1]) || args.size() > 3)) {
        std::cout << "Usage:\n" << help();
        return;
    }
    bool force = false;
    std::optional<uint16_t> start;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "force" || word == "!") {
            force = true;
        } else if (start) {
            // A second word that is not a force word lands here, as in "g 1000 2000".
            std::cout << "Usage:\n" << help();
            return;
        } else {
            try {
                start = uint16_t(parseAddress(word));
            } catch (...) {
                std::cout << "Invalid argument: " << word << "\n" << "Usage:\n" << help();
                return;
            }
        }
    }
    // Has to come before setPC, or a refused start would already have moved the program counter.
    if (!force && monitorIrqForced(monitor.backend)) {
        std::cout << monitorIrqWarning();
        return;
    }
    // Without an address the program counter stays put and execution resumes where it stood.
    if (start && monitor.backend != nullptr) monitor.backend->setPC(*start);
    monitor.active = false;
}
