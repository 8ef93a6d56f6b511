/*
 * Leaves the monitor so that the machine runs on, from the current PC or from an address given on
 * the line. The words after the command are read in either order, then the monitor-forced IRQ is
 * checked, and only at the end do the PC and the monitor's active flag change. A line that is
 * refused therefore leaves both as they were.
 */
#include "monitor/GoCommand.h"

#include <iostream>
#include <optional>

#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorIrqWarning.h"

namespace {

const char kUsage[] = "Usage: g [addr] [force|!]\n";

}  // namespace

std::string GoCommand::name() const { return "g"; }
std::string GoCommand::category() const { return "CPU/Execution"; }
std::string GoCommand::summary() const { return "g [addr] [force|!] - Start execution"; }
std::string GoCommand::help() const {
    return "g - Start execution\n"
           "\n"
           "Usage:\n"
           "  g\n"
           "      Start execution from the current PC.\n"
           "\n"
           "  g <addr>\n"
           "      Set PC to <addr>, then start execution.\n"
           "\n"
           "  g force\n"
           "  g !\n"
           "      Start execution even if monitor-forced IRQ is active.\n"
           "\n"
           "  g <addr> force\n"
           "  g <addr> !\n"
           "      Set PC to <addr>, then start execution even if monitor-forced IRQ is active.\n"
           "\n"
           "Examples:\n"
           "  g\n"
           "  g $C000\n"
           "  g force\n"
           "  g $C000 force\n"
           "  g $C000 !\n";
}

void GoCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    if (args.size() > 1 && isHelpRequest(args[1])) {
        std::cout << help();
        return;
    }
    // args[0] is the command word itself, so three entries leave room for one address and one
    // force word.
    if (args.size() > 3) {
        std::cout << "Invalid arguments.\n" << kUsage;
        return;
    }
    MLMonitorBackend* backend = monitor.backend;
    if (backend == nullptr) {
        std::cout << "Monitor backend is not attached.\n";
        return;
    }
    bool force = false;
    // Optional rather than a plain number, because $0000 is a possible start and must differ from
    // no address given.
    std::optional<uint16_t> start;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "force" || word == "!") {
            if (force) {
                std::cout << "Invalid argument: force specified more than once.\n" << kUsage;
                return;
            }
            force = true;
            continue;
        }
        // A second address is refused instead of replacing the first: "g $C000 $D000" ends here.
        if (start) {
            std::cout << "Invalid arguments.\n" << kUsage;
            return;
        }
        try {
            start = uint16_t(parseAddress(word));
        } catch (const std::exception&) {
            std::cout << "Invalid argument: " << word << "\n" << kUsage;
            return;
        }
    }
    // The check comes before setPC, so a refused start does not move the PC either.
    if (!force && monitorIrqForced(backend)) {
        std::cout << monitorIrqWarning();
        return;
    }
    if (start) backend->setPC(*start);
    monitor.active = false;
}
