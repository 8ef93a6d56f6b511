/*
 * Checks the optional pulse count of the tape command and prints the cassette's own description of
 * its state. The count is settled before the cassette is looked at, so a bad count is reported
 * even when no cassette is attached.
 */
#include "monitor/TapeCommand.h"

#include <iostream>

#include "board/Cassette.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

namespace {

// The refusal message in execute() spells this number out, so the two have to change together.
constexpr int32_t kMaxCount = 256;

}  // namespace

std::string TapeCommand::summary() const { return "tape [count] - Show current tape position and upcoming pulses"; }

std::string TapeCommand::help() const {
    return
        "tape - Show Datasette/tape debug information\n"
        "\n"
        "Usage:\n"
        "    tape\n"
        "    tape [count]\n"
        "\n"
        "Arguments:\n"
        "    [count]    Number of upcoming pulses to show. Defaults to 8.\n"
        "\n"
        "Examples:\n"
        "    tape       Show tape state and next 8 pulses\n"
        "    tape 16    Show tape state and next 16 pulses\n";
}

void TapeCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    if (args.size() > 1 && isHelpRequest(args[1])) {
        std::cout << help();
        return;
    }
    if (monitor.backend == nullptr) {
        std::cout << "Monitor backend is not attached.\n";
        return;
    }
    // Stays 8 when no count was typed; help() promises the same default.
    int32_t count = 8;
    // Unsigned decimal: a minus is as unreadable as a letter.
    if (args.size() > 1 && (!readDecimalInt(args[1], count) || count < 0)) {
        std::cout << "Invalid count: " << args[1] << "\nUsage: tape [count]\n";
        return;
    }
    // Only zero can get here from typed input, as negative numbers were refused with the
    // unreadable ones.
    if (count < 1) {
        std::cout << "Invalid count. Count must be greater than 0.\n";
        return;
    }
    if (count > kMaxCount) {
        std::cout << "Invalid count. Maximum supported count is 256.\n";
        return;
    }
    // A missing cassette is a normal state with its own message, unlike a missing back end, which
    // ends the command earlier.
    const Cassette* cassette = monitor.backend->cassette;
    std::cout << (cassette != nullptr ? cassette->describe(int(count)) : "CASSETTE not attached\n");
}
