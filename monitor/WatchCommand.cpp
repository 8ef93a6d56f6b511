/*
 * Turns the words after `watch` into calls on the monitor that add, remove or list read and write
 * watches. Help is looked for first, then listing, then clearing; whatever is left is an addition.
 * Additions and ranged clears work alike: an optional mode word, a range parsed into an ascending
 * pair of 16-bit addresses, then one call per address and kind. The watches live in the monitor,
 * and the range is parsed in full before the first one changes, so a bad address leaves them as
 * they were.
 */
#include "monitor/WatchCommand.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <stdexcept>

#include "monitor/MLMonitor.h"
#include "monitor/MonitorArguments.h"

std::string WatchCommand::name() const { return "watch"; }
std::string WatchCommand::category() const { return "Debugging"; }
std::string WatchCommand::summary() const {
    return "watch [read|write|both] [addr|start-end] - Manage watchpoints";
}
std::string WatchCommand::help() const {
    return "watch - manage watchpoints (reads, writes, or both)\n"
           "\n"
           "Listing:\n"
           "  watch                         List all watchpoints in a single table (R/W/RW)\n"
           "  watch list                    Same as above\n"
           "\n"
           "Adding:\n"
           "  watch <addr>                  Add WRITE watch at <addr>              (back-compat)\n"
           "  watch <start>-<end>           Add WRITE watch across range\n"
           "  watch write <addr>            Add WRITE watch\n"
           "  watch write <start>-<end>     Add WRITE watch across range\n"
           "  watch read  <addr>            Add READ watch\n"
           "  watch read  <start>-<end>     Add READ watch across range\n"
           "  watch both  <addr>            Add BOTH read & write watches\n"
           "  watch both  <start>-<end>     Add BOTH read & write watches across range\n"
           "  watch rw    <start>-<end>     Alias for both\n"
           "\n"
           "Clearing:\n"
           "  watch clear                         Clear ALL watches\n"
           "  watch clear <addr>                  Clear BOTH at <addr>\n"
           "  watch clear <start>-<end>           Clear BOTH across range\n"
           "  watch clear read  <addr>            Clear READ at <addr>\n"
           "  watch clear read  <start>-<end>     Clear READ across range\n"
           "  watch clear write <addr>            Clear WRITE at <addr>\n"
           "  watch clear write <start>-<end>     Clear WRITE across range\n"
           "\n"
           "Examples:\n"
           "  watch write $0400-$04FF\n"
           "  watch read  $DC00-$DC0F\n"
           "  watch both  $D000-$D02E\n";
}

// An unknown word returns false and leaves `mode` as the caller set it. `execute` relies on this:
// its default of Write survives when the word turns out to be an address.
bool WatchCommand::isModeWord(const std::string& word, Mode& mode) {
    std::string lower = word;
    // std::tolower accepts only EOF and values an unsigned char can hold, so a negative char has
    // to be converted first.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "r" || lower == "read") {
        mode = Mode::Read;
    } else if (lower == "w" || lower == "write") {
        mode = Mode::Write;
    } else if (lower == "rw" || lower == "both") {
        mode = Mode::Both;
    } else {
        return false;
    }
    return true;
}

std::pair<uint16_t, uint16_t> WatchCommand::parseRange(const std::string& word) {
    const size_t dash = word.find('-');
    if (dash == std::string::npos) {
        const uint16_t address = uint16_t(parseAddressValue(word));
        return {address, address};
    }
    const std::string first = word.substr(0, dash);
    // With a dash at the very end this starts at the word's length, which substr allows and
    // answers with an empty string, so `$0400-` reaches the check below instead of raising
    // out_of_range here.
    const std::string last = word.substr(dash + 1);
    if (first.empty() || last.empty()) throw std::invalid_argument("'" + word + "' has no address on one side");
    const uint16_t a = uint16_t(parseAddressValue(first));
    const uint16_t b = uint16_t(parseAddressValue(last));
    // `$04FF-$0400` comes out as {$0400, $04FF}; with the higher address first, the walk over the
    // range would visit nothing.
    return {std::min(a, b), std::max(a, b)};
}

void WatchCommand::printTable(MLMonitor& monitor) const {
    std::map<uint16_t, std::pair<bool, bool>> table;  // address -> (read, write), ascending
    // operator[] creates a missing entry as {false, false}, so an address in both lists still gets
    // one row: `R-` for reads, `-W` for writes, `RW` for both.
    for (uint16_t address : monitor.readWatchAddresses()) table[address].first = true;
    for (uint16_t address : monitor.writeWatchAddresses()) table[address].second = true;
    if (table.empty()) {
        std::cout << "(no watchpoints)\n";
        return;
    }
    for (const auto& [address, flags] : table) {
        std::cout << "$" << hexWordText(address) << "   " << (flags.first ? 'R' : '-') << (flags.second ? 'W' : '-')
                  << "\n";
    }
}

namespace {

// Every address of the range in turn, without wrapping past $FFFF.
template <typename Action>
void forEachAddress(std::pair<uint16_t, uint16_t> range, Action action) {
    // The counter is wider than an address so that a range up to $FFFF can end: it reaches $10000
    // and the test fails, where a 16-bit counter would return to 0 and loop forever.
    for (uint32_t address = range.first; address <= range.second; ++address) action(uint16_t(address));
}

}  // namespace

// `args` still holds `watch` and `clear`, so two words clear everything, three give a range for
// both kinds, and four give a mode word and a range. Anything else, such as `watch clear read`
// without a range, prints the help and clears nothing.
void WatchCommand::clearWatches(MLMonitor& monitor, const std::vector<std::string>& args) const {
    if (args.size() == 2) {
        monitor.clearReadWatches();
        monitor.clearWriteWatches();
        return;
    }
    Mode mode = Mode::Both;
    std::string rangeWord;
    if (args.size() == 3 && !isModeWord(args[2], mode)) {
        rangeWord = args[2];
        mode = Mode::Both;
    } else if (args.size() == 4 && isModeWord(args[2], mode)) {
        rangeWord = args[3];
    } else {
        std::cout << help();
        return;
    }
    std::pair<uint16_t, uint16_t> range;
    try {
        range = parseRange(rangeWord);
    } catch (const std::exception& error) {
        std::cout << "Error: invalid address or range: " << error.what() << "\n";
        return;
    }
    forEachAddress(range, [&](uint16_t address) {
        // Both passes each of these tests, Read only the first, Write only the second.
        if (mode != Mode::Write) monitor.removeReadWatch(address);
        if (mode != Mode::Read) monitor.removeWriteWatch(address);
    });
}

void WatchCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    if (args.size() > 1 && isHelpRequest(args[1])) {
        std::cout << help();
        return;
    }
    if (args.size() < 2 || args[1] == "list") {
        printTable(monitor);
        return;
    }
    if (args[1] == "clear") {
        clearWatches(monitor, args);
        return;
    }
    Mode mode = Mode::Write;
    std::string rangeWord = args[1];
    if (isModeWord(args[1], mode)) {
        if (args.size() < 3) {
            std::cout << "Error: missing address\n" << help();
            return;
        }
        rangeWord = args[2];
    }
    std::pair<uint16_t, uint16_t> range;
    try {
        range = parseRange(rangeWord);
    } catch (const std::exception& error) {
        std::cout << "Error: invalid address or range: " << error.what() << "\n" << help();
        return;
    }
    forEachAddress(range, [&](uint16_t address) {
        if (mode != Mode::Write) monitor.addReadWatch(address);
        if (mode != Mode::Read) monitor.addWriteWatch(address);
    });
}
