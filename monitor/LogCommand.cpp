/*
 * Turns logging on or off per component and remembers what it set. A type word is looked up in a
 * fixed table, and its position there is the component number used for the stored states and for
 * the call to the backend. Status lines come from the stored states alone; the backend is not
 * asked.
 */
#include "monitor/LogCommand.h"

#include <cctype>
#include <iostream>

#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"

namespace {

// word is compared with lower-cased input and must itself be lower case; printed is the form shown
// to the user. A new entry has to stand at the position of its LogComponent value.
struct LogType {
    const char* word;
    const char* printed;
};

// Indexed by LogComponent.
const LogType kTypes[] = {{"cartridge", "Cartridge"}, {"cassette", "Cassette"}, {"cia1", "CIA1"},
                          {"cia2", "CIA2"},           {"cpu", "CPU"},           {"io", "IO"},
                          {"joystick", "Joystick"},   {"keyboard", "Keyboard"}, {"memory", "Memory"},
                          {"pla", "PLA"},             {"vic", "VIC"}};
// Taken from the table's size, so the constructor and the range checks follow when an entry is
// added.
constexpr int kTypeCount = int(sizeof kTypes / sizeof kTypes[0]);

// The cast matters: std::tolower is undefined for negative values, which a plain char above 0x7F
// can have.
std::string lowerCase(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Adds one state per table entry in table order, so that a component number is also an index into
// componentStates. All start as disabled.
LogCommand::LogCommand() {
    for (int component = 0; component < kTypeCount; ++component) componentStates.push_back({component, false});
}

std::string LogCommand::name() const { return "log"; }
std::string LogCommand::category() const { return "Debugging"; }
std::string LogCommand::summary() const {
    return "log <type> <enable|disable|status> - control or query per-component logging";
}
std::string LogCommand::help() const {
    return "Log command - enable, disable, or check logging for components.\n"
           "\n"
           "USAGE\n"
           "  log <type> <enable|disable|status>\n"
           "  log status\n"
           "\n"
           "TYPES\n"
           "  Cartridge, Cassette, CIA1, CIA2, CPU, IO,\n"
           "  Joystick, Keyboard, Memory, PLA, VIC\n"
           "\n"
           "ACTIONS\n"
           "  enable   Start logging for the component.\n"
           "  disable  Stop logging for the component.\n"
           "  status   With a <type>: show that component\x92" "s state.\n"
           "           Without a <type> (just \"log status\"): show all components\x92" " states.\n"
           "\n"
           "NOTES\n"
           "  Type and action are case-insensitive.\n"
           "\n"
           "EXAMPLES\n"
           "  log cpu enable\n"
           "  log vic disable\n"
           "  log keyboard status\n"
           "  log status\n";
}

// "CPU" becomes "cpu", matches the fifth entry and gives 4.
int LogCommand::parseComponent(const std::string& word) {
    const std::string lower = lowerCase(word);
    for (int component = 0; component < kTypeCount; ++component) {
        if (lower == kTypes[component].word) return component;
    }
    return -1;
}

// The range check lets -1 from parseComponent be passed in; it gives "Unknown".
std::string LogCommand::componentName(int component) {
    return component >= 0 && component < kTypeCount ? kTypes[component].printed : "Unknown";
}

std::string LogCommand::statusLine(const LogComponentState& state) {
    return componentName(state.component) + " logging is " + (state.enabled ? "ENABLED" : "DISABLED") + "\n";
}

void LogCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    if (args.size() < 2 || isHelpRequest(args[1])) {
        std::cout << help();
        return;
    }
    // Handled before the type lookup, since "status" is not a type and would be reported as
    // unknown.
    if (args[1] == "status") {
        for (const LogComponentState& state : componentStates) std::cout << statusLine(state);
        return;
    }
    const int component = parseComponent(args[1]);
    if (component < 0) {
        std::cout << "Unknown log type: " << args[1] << "\n";
        return;
    }
    if (args.size() < 3) {
        std::cout << "Missing action (enable|disable|status)\n";
        return;
    }
    // component lies between 0 and kTypeCount - 1 here, and the constructor made a state for each
    // of these.
    LogComponentState& state = componentStates[size_t(component)];
    const std::string& action = args[2];
    if (action == "status") {
        std::cout << statusLine(state);
    } else if (action == "enable" || action == "disable") {
        // The record changes even when no backend is attached; only the call that passes it on is
        // skipped.
        state.enabled = action == "enable";
        if (monitor.backend != nullptr) monitor.backend->setComponentLogging(component, state.enabled);
        std::cout << componentName(component) << " logging " << (state.enabled ? "ENABLED" : "DISABLED") << "\n";
    } else {
        std::cout << "Invalid action: " << action << "\n";
    }
}
