#include "monitor/CIACommand.h"

#include <iostream>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

namespace {

// What a subcommand word asks of one chip: the section words handed to its report (none: the word
// is not that chip's, and the help text answers), and whether the serial-bus summary comes first.
struct CiaSections {
    const char* section = nullptr;
    bool busSummaryFirst = false;
};

CiaSections sectionsFor(int chip, const std::string& word) {
    struct Row {
        const char* word;
        const char* cia1;
        const char* cia2;
    };
    // Words compare exactly; "regs" is CIA1's whole report and "all" CIA2's.
    static const Row rows[] = {
        {"regs", "all", nullptr},      {"all", nullptr, "all"},     {"ports", "port", "port"},
        {"timers", "timer", "timer"},  {"serial", "serial", "serial"}, {"tod", "tod", "tod"},
        {"icr", "icr", "icr"},         {"mode", "mode", nullptr},   {"vic", nullptr, "vic"},
        {"iec", nullptr, "iec"},
    };
    for (const Row& row : rows) {
        if (word != row.word) continue;
        CiaSections sections;
        sections.section = chip == 1 ? row.cia1 : row.cia2;
        sections.busSummaryFirst = chip == 2 && word == "iec";
        return sections;
    }
    return {};
}

}  // namespace

std::string CIACommand::summary() const {
    return "cia <1|2> <subcmd> - Inspect CIA1 or CIA2 (regs, timers, tod, icr, mode/iec)";
}

std::string CIACommand::help() const {
    return "cia - Inspect CIA1 or CIA2\n"
           "\n"
           "Usage:\n"
           "    cia <1|2> <subcommand>\n"
           "\n"
           "Subcommands (common to CIA1 and CIA2):\n"
           "    ports     - Show all ports (A & B) along with Data Direction registers\n"
           "    regs      - Show all registers with decoded bit fields\n"
           "    timers    - Show Timer A and Timer B state (latch, counter, mode)\n"
           "    tod       - Show time-of-day clock (HH:MM:SS.tenth)\n"
           "    icr       - Show interrupt control and pending sources\n"
           "\n"
           "CIA1-only subcommands:\n"
           "    mode      - Show keyboard/joystick input mode state\n"
           "\n"
           "CIA2-only subcommands:\n"
           "    iec       - Show IEC bus state, VIC bank select bits, and NMI source\n"
           "\n"
           "Examples:\n"
           "    cia 1 regs       Show CIA1 registers\n"
           "    cia 2 timers     Display CIA2 Timer A/B values\n"
           "    cia 1 mode       Show CIA1 keyboard/joystick mode\n"
           "    cia 2 iec        Show CIA2 IEC serial bus lines\n";
}

// The chip number is read before the subcommand is looked at, so "cia 3 help" is a chip error; any
// word the chosen chip does not take (help included) answers with the help text.
void CIACommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    if (args.size() < 3) {
        std::cout << "Usage: cia <1|2> <subcommand>\n";
        return;
    }
    int32_t chip = 0;
    try {
        chip = parseDecimal(args[1]);
    } catch (const std::exception& error) {
        std::cout << "Error: first argument must be 1 or 2: " << error.what() << "\n";
        return;
    }
    if (chip != 1 && chip != 2) {
        std::cout << "Error: CIA must be 1 or 2\n";
        return;
    }
    const CiaSections sections = sectionsFor(chip, args[2]);
    if (sections.section == nullptr) {
        std::cout << help();
        return;
    }
    const CIA1* cia1 = monitor.backend != nullptr ? monitor.backend->cia1 : nullptr;
    const CIA2* cia2 = monitor.backend != nullptr ? monitor.backend->cia2 : nullptr;
    if (chip == 1) {
        std::cout << (cia1 != nullptr ? cia1->describe(sections.section) : std::string("CIA1 not attached\n"));
        return;
    }
    const std::string missing = "CIA2 not attached\n";
    if (sections.busSummaryFirst) std::cout << (cia2 != nullptr ? cia2->describeIEC() : missing);
    std::cout << (cia2 != nullptr ? cia2->describe(sections.section) : missing);
}
