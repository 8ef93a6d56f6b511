/*
 * Checks a chip number and a subcommand, then prints the text the chosen chip builds for one
 * section of its state. execute works through its checks in order, and each failure prints its own
 * message and returns. sectionFor turns the typed word into the section word that describe
 * expects, so the decoding of registers stays with the chips. The chips are reached through const
 * pointers and are only read.
 */
#include "monitor/CIACommand.h"

#include <iostream>
#include <map>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

namespace {

const char* kUsage = "Usage: cia <1|2> <subcommand>\nTry: cia help\n";

// The section word each chip's describe takes for a subcommand; absent: not that chip's subcommand.
const char* sectionFor(int chip, const std::string& subcommand) {
    // Several typed words can share a section: "all" and "regs" both give "all", and the plurals
    // "ports" and "timers" become "port" and "timer".
    static const std::map<std::string, const char*> common = {
        {"all", "all"}, {"regs", "all"}, {"ports", "port"}, {"timers", "timer"},
        {"tod", "tod"}, {"icr", "icr"},  {"serial", "serial"},
    };
    const auto found = common.find(subcommand);
    if (found != common.end()) return found->second;
    // Words belonging to one chip are checked together with its number, so "cia 2 mode" falls
    // through to nullptr and is reported as unknown.
    if (chip == 1 && subcommand == "mode") return "mode";
    // Returns literals rather than a pointer into subcommand, so the result does not depend on the
    // lifetime of the caller's string.
    if (chip == 2 && (subcommand == "vic" || subcommand == "iec")) return subcommand == "vic" ? "vic" : "iec";
    return nullptr;
}

bool isCiaHelpWord(const std::string& word) { return word == "help" || word == "?"; }

}  // namespace

std::string CIACommand::summary() const {
    return "cia <1|2> <subcmd> - Inspect CIA1/CIA2 (all, regs, ports, timers, tod, icr, serial, mode/vic/iec)";
}

std::string CIACommand::help() const {
    return
        "cia - Inspect CIA1 or CIA2\n"
        "\n"
        "Usage:\n"
        "    cia <1|2> <subcommand>\n"
        "\n"
        "Common subcommands:\n"
        "    all       - Show the full decoded CIA register dump\n"
        "    regs      - Show the full decoded CIA register dump\n"
        "    ports     - Show Port A/B values, DDRs, inputs, and outputs\n"
        "    timers    - Show Timer A and Timer B state\n"
        "    tod       - Show time-of-day clock and alarm/latch state\n"
        "    icr       - Show interrupt control register, enable mask, and pending sources\n"
        "    serial    - Show serial data register / shift-register state\n"
        "    help      - Show this help text\n"
        "\n"
        "CIA1-only subcommands:\n"
        "    mode      - Show CIA1 keyboard/joystick/cassette related mode state\n"
        "\n"
        "CIA2-only subcommands:\n"
        "    vic       - Show VIC-II bank select state from CIA2 Port A bits 0-1\n"
        "    iec       - Show IEC bus snapshot and decoded CIA2 IEC serial bus state\n"
        "\n"
        "Examples:\n"
        "    cia 1 all        Show full CIA1 decoded register dump\n"
        "    cia 1 ports      Show CIA1 Port A/B and DDR state\n"
        "    cia 1 timers     Show CIA1 Timer A/B values\n"
        "    cia 1 serial     Show CIA1 serial register state\n"
        "    cia 1 mode       Show CIA1 keyboard/joystick/cassette mode state\n"
        "\n"
        "    cia 2 all        Show full CIA2 decoded register dump\n"
        "    cia 2 ports      Show CIA2 Port A/B and DDR state\n"
        "    cia 2 timers     Show CIA2 Timer A/B values\n"
        "    cia 2 serial     Show CIA2 serial register state\n"
        "    cia 2 vic        Show CIA2 VIC-II bank select state\n"
        "    cia 2 iec        Show CIA2 IEC serial bus state\n";
}

void CIACommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    if (args.size() < 2) {
        std::cout << kUsage;
        return;
    }
    // "cia help" has only two words, so it must be caught before the three-word check below, which
    // would answer with the short usage.
    if (isCiaHelpWord(args[1])) {
        std::cout << help();
        return;
    }
    if (args.size() < 3) {
        std::cout << kUsage;
        return;
    }
    int32_t chip = 0;
    try {
        // Only the conversion is checked here; the range comes later. "cia 3 help" therefore still
        // prints the help, while a first word that does not convert is reported even when "help"
        // follows.
        chip = parseDecimal(args[1]);
    } catch (const std::exception& error) {
        std::cout << "Error: first argument must be 1 or 2: " << error.what() << "\nTry: cia help\n";
        return;
    }
    const std::string& subcommand = args[2];
    // Answered before the backend is needed, so help works with none attached.
    if (isCiaHelpWord(subcommand)) {
        std::cout << help();
        return;
    }
    if (monitor.backend == nullptr) {
        std::cout << "Monitor backend is not attached.\n";
        return;
    }
    // Must come before the section and name are chosen: the code below treats every number other
    // than 1 as CIA2.
    if (chip != 1 && chip != 2) {
        std::cout << "Error: CIA must be 1 or 2\nTry: cia help\n";
        return;
    }
    const char* section = sectionFor(chip, subcommand);
    const std::string chipName = chip == 1 ? "CIA1" : "CIA2";
    // nullptr must stop here, since section is handed to describe further down.
    if (section == nullptr) {
        std::cout << "Unknown " << chipName << " subcommand: " << subcommand << "\nTry: cia help\n";
        return;
    }
    const std::string notAttached = chipName + " not attached\n";
    const CIA1* cia1 = monitor.backend->cia1;
    const CIA2* cia2 = monitor.backend->cia2;
    if (chip == 1) {
        std::cout << (cia1 != nullptr ? cia1->describe(section) : notAttached);
        return;
    }
    // "iec" prints two texts, the bus report first and then the chip's own "iec" section from the
    // line below; the other CIA2 subcommands print only their section.
    if (subcommand == "iec") std::cout << (cia2 != nullptr ? cia2->describeIEC() : notAttached);
    std::cout << (cia2 != nullptr ? cia2->describe(section) : notAttached);
}
