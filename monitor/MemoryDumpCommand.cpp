/*
 * Prints memory as rows of up to sixteen bytes, in hexadecimal and then as characters. The
 * arguments are parsed and checked before memory is touched, and each failure prints its own
 * message and ends the command. The rows are gathered in one string and written out together at
 * the end.
 */
#include "monitor/MemoryDumpCommand.h"

#include <iostream>

#include "board/Memory.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

namespace {

// Larger dumps would only build megabytes of text nobody reads.
constexpr long kMaxCount = 65536;

}  // namespace

std::string MemoryDumpCommand::name() const { return "m"; }
std::string MemoryDumpCommand::category() const { return "Memory"; }
std::string MemoryDumpCommand::summary() const { return "m <addr> [count] - Hex dump memory"; }
std::string MemoryDumpCommand::help() const {
    return "m - Hex dump memory\n"
           "\n"
           "Usage:\n"
           "    m <addr>\n"
           "    m <addr> [count]\n"
           "\n"
           "Arguments:\n"
           "    <addr>     Starting memory address, such as $C000 or C000.\n"
           "    [count]    Number of bytes to dump. Defaults to 16.\n"
           "\n"
           "Examples:\n"
           "    m $0800\n"
           "    m $C000 64\n"
           "    m D000 128\n";
}

void MemoryDumpCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    if (args.size() < 2 || isHelpRequest(args[1])) {
        std::cout << help() << "\n";
        return;
    }
    if (monitor.backend == nullptr) {
        std::cout << "Monitor backend is not attached.\n";
        return;
    }
    uint16_t start = 0;
    long count = 16;
    try {
        start = uint16_t(parseAddress(args[1]));
        if (args.size() > 2) count = parseCount(args[2]);
    } catch (const std::exception& error) {
        std::cout << "Error: invalid address or count: " << error.what() << "\nUsage: m <addr> [count]\n";
        return;
    }
    if (count < 1) {
        std::cout << "Invalid count. Count must be greater than 0.\n";
        return;
    }
    // At the maximum of 65536 the dump covers the whole 16-bit address space exactly once.
    if (count > kMaxCount) {
        std::cout << "Invalid count. Maximum supported count is 65536.\n";
        return;
    }
    Memory* memory = monitor.backend->memory;
    if (memory == nullptr) {
        std::cout << "Memory is not attached.\n";
        return;
    }
    std::string text;
    for (long row = 0; row < count; row += 16) {
        // A count of 20 gives a full row of 16 and a last row of 4.
        const long bytes = count - row < 16 ? count - row : 16;
        text += hexWordText(uint16_t(start + row)) + ": ";
        std::string characters;
        for (long i = 0; i < bytes; ++i) {
            // The sum is cut to 16 bits, so a dump that starts at $FFF8 goes on from $FFFF to
            // $0000.
            const uint8_t value = memory->read(uint16_t(start + row + i));
            text += hexByteText(value) + " ";
            characters += value >= 32 && value <= 126 ? char(value) : '.';
        }
        // Each missing byte is replaced by three spaces, the width of two digits and a blank, so a
        // row of 4 gets 36 and its characters stay in column.
        text.append(size_t(16 - bytes) * 3, ' ');
        text += " " + characters + "\n";
    }
    std::cout << text;
}
