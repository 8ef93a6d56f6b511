/*
 * Translates the words typed after "bp" into calls on the monitor, which holds the breakpoints;
 * nothing is stored here. execute chooses by the second word, and both "bp set <address>" and the
 * bare "bp <address>" end in setBreakpoint. An address is parsed before the monitor is called, so
 * one that fails to parse changes no breakpoint.
 */
#include "monitor/BreakpointCommand.h"

#include <iostream>

#include "monitor/MLMonitor.h"
#include "monitor/MonitorArguments.h"

std::string BreakpointCommand::name() const { return "bp"; }
std::string BreakpointCommand::category() const { return "Debugging"; }
std::string BreakpointCommand::summary() const { return "bp        - Manage breakpoints (set / clear / list)"; }
std::string BreakpointCommand::help() const {
    return "bp - Manage breakpoints (set | list | clear)\n"
           "\n"
           "USAGE\n"
           "  bp <address>\n"
           "      Set a breakpoint at the given address.\n"
           "  bp list\n"
           "      List all currently set breakpoints.\n"
           "  bp clear [<address>|all]\n"
           "      Clear a breakpoint at <address>, or all if omitted/\"all\".\n"
           "\n"
           "ARGS\n"
           "  <address>    Hex address (e.g., $C000 or C000).\n"
           "\n"
           "NOTES\n"
           "  - Multiple breakpoints are supported; use 'bp list' to view them.\n"
           "  - Use 'bp clear <address>' to remove a specific breakpoint, or 'bp clear all'.\n"
           "\n"
           "EXAMPLES\n"
           "  bp $C000           Set a breakpoint at $C000\n"
           "  bp list            Show active breakpoints\n"
           "  bp clear $C000     Remove breakpoint at $C000\n"
           "  bp clear all       Remove all breakpoints\n";
}

// helpOnError is true for the bare form only: there a mistyped subcommand also arrives as an
// address, so the full help is more use than the error alone.
void BreakpointCommand::setBreakpoint(MLMonitor& monitor, const std::string& word, bool helpOnError) {
    uint16_t address = 0;
    try {
        address = uint16_t(parseAddress(word));
    } catch (const std::exception& error) {
        std::cout << "Error: invalid address: " << error.what() << "\n";
        if (helpOnError) std::cout << help();
        return;
    }
    monitor.addBreakpoint(address);
    std::cout << "Breakpoint set at $" << hexWordText(address) << "\n";
}

void BreakpointCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // args[0] is the command word itself, so a size below 2 means that nothing followed it.
    if (args.size() < 2 || isHelpRequest(args[1])) {
        std::cout << help();
        return;
    }
    const std::string& sub = args[1];
    if (sub == "set") {
        if (args.size() < 3)
            std::cout << "Usage: bp set <address>\n";
        else
            setBreakpoint(monitor, args[2], false);
    } else if (sub == "clear") {
        if (args.size() < 3) {
            std::cout << "Usage: bp clear <address>|all\n";
        } else if (args[2] == "all") {
            monitor.clearBreakpoints();
            std::cout << "All breakpoints cleared.\n";
        } else {
            try {
                // If parsing throws, the handler below runs and neither the removal nor the
                // confirmation is reached.
                const uint16_t address = uint16_t(parseAddress(args[2]));
                monitor.removeBreakpoint(address);
                std::cout << "Breakpoint cleared at $" << hexWordText(address) << "\n";
            } catch (const std::exception& error) {
                std::cout << "Error: invalid address: " << error.what() << "\n";
            }
        }
    } else if (sub == "list") {
        // Asking first keeps the heading from standing above an empty list.
        if (!monitor.hasAnyBreakpoint()) {
            std::cout << "No active breakpoints.\n";
        } else {
            std::cout << "Active breakpoints:\n";
            monitor.listBreakpoints();
        }
    } else if (args.size() == 2) {
        // The word matched no subcommand and stands alone, so it is taken as the address.
        // Subcommand names are tested first and therefore win; with a further word, as in "bp
        // $C000 x", the command is refused.
        setBreakpoint(monitor, sub, true);
    } else {
        std::cout << "Invalid command.\n" << help();
    }
}
