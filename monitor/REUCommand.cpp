/*
 * Sorts the words of a "reu" line into status, register, interrupt, self-test and RAM requests and
 * prints the text the unit returns. Requests without numbers go through one small wrapper in
 * execute; those with numbers go to ramOperation, which relies on execute having checked the word
 * count.
 */
#include "monitor/REUCommand.h"

#include <functional>
#include <iostream>

#include "cartridge/REU.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

namespace {

const char* kNotAttached = "REU not attached\n";

// The RAM subcommands: how many words the line has in all.
size_t wordsOf(const std::string& subcommand) {
    // The count includes "reu" and the subcommand, so "reu fill 0 10 FF" has 5. Zero marks a word
    // that is not listed; dump is missing because its count is optional and execute tests it
    // separately.
    if (subcommand == "fill") return 5;
    if (subcommand == "poke") return 4;
    if (subcommand == "peek") return 3;
    return 0;
}

}  // namespace

std::string REUCommand::help() const {
    return
        "\n"
        "reu - Inspect RAM Expansion Unit\n"
        "\n"
        "Usage:\n"
        "  reu                              Show REU attachment, model, size, and decoded state\n"
        "  reu clear                        Clear all REU RAM\n"
        "  reu dump <addr> [count]          Dump REU RAM at REU address\n"
        "  reu fill <addr> <count> <value>  Fill a range of REU RAM\n"
        "  reu IRQ                          Dump IRQ status\n"
        "  reu peek <addr>                  Dump one byte from REU RAM\n"
        "  reu poke <addr> <value>          Update one byte in REU RAM\n"
        "  reu regs                         Show compact $DF00-$DF0A register values\n"
        "  reu test                         Run a built-in self-test that does a small store/fetch/verify cycle using a safe C64 RAM address\n"
        "  ";
}

void REUCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    REU* reu = monitor.backend != nullptr ? monitor.backend->reu : nullptr;
    // Keeps the null check in one place: an operation receives a reference and runs only when a
    // unit is attached.
    const auto call = [reu](const std::function<std::string(REU&)>& operation) {
        std::cout << (reu != nullptr ? operation(*reu) : kNotAttached);
    };
    if (args.size() < 2) {
        call([](REU& unit) { return unit.describeStatus(); });
        return;
    }
    const std::string& word = args[1];
    if (args.size() == 2 && isHelpRequest(word)) {
        std::cout << help();
    } else if (word == "clear") {
        // Clearing needs the exact third word "confirm"; any other form only prints how to do it.
        if (args.size() == 3 && args[2] == "confirm") {
            call([](REU& unit) { return unit.clearRam(); });
        } else {
            std::cout << "This will clear all REU RAM. Use: reu clear confirm\n";
        }
    } else if ((word == "dump" && (args.size() == 3 || args.size() == 4)) ||
               (wordsOf(word) != 0 && args.size() == wordsOf(word))) {
        ramOperation(reu, args);
    } else if (args.size() == 2 && word == "regs") {
        call([](REU& unit) { return unit.describeRegisters(); });
    } else if (args.size() == 2 && word == "test") {
        call([](REU& unit) { return unit.selfTest(); });
    } else if (args.size() == 2 && word == "irq") {
        call([](REU& unit) { return unit.describeIrq(); });
    } else {
        std::cout << help();
    }
}

void REUCommand::ramOperation(REU* reu, const std::vector<std::string>& args) const {
    const std::string& word = args[1];
    std::vector<uint32_t> values;
    try {
        // Numbers start at the third word. All are parsed before the unit is touched, so one bad
        // word leaves the RAM unchanged.
        for (size_t i = 2; i < args.size(); ++i) values.push_back(parseReuAddress(args[i]));
    } catch (const std::exception& error) {
        std::cout << (word == "dump" ? "Invalid address or count: " : "Invalid argument: ") << error.what() << "\n"
                  << help();
        return;
    }
    // The byte is the last number in both commands. It is checked before the casts below, which
    // would turn 100 hex into 0.
    if ((word == "fill" || word == "poke") && values.back() > 0xFF) {
        std::cout << "Value must be 00-FF.\n";
        return;
    }
    if (reu == nullptr) {
        std::cout << kNotAttached;
        return;
    }
    if (word == "dump") {
        // Without a count, 16 is passed.
        std::cout << reu->dumpRam(values[0], values.size() > 1 ? values[1] : 16);
    } else if (word == "fill") {
        std::cout << reu->fill(values[0], values[1], uint8_t(values[2]));
    } else if (word == "peek") {
        std::cout << reu->peek(values[0]);
    } else {
        // Only poke is left here, since execute passes on no other subcommand.
        std::cout << reu->poke(values[0], uint8_t(values[1]));
    }
}
