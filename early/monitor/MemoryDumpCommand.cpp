/*
 * Prints memory as rows of up to 16 bytes, each with an address label, hex values and a character
 * column. execute checks the arguments and steps through the count, and printRow formats one row
 * straight to std::cout.
 */
#include "monitor/MemoryDumpCommand.h"

#include <iomanip>
#include <iostream>

#include "board/Memory.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

namespace {

// Larger dumps would only build gigabytes of text nobody reads.
constexpr int kMaxCount = 65536;

// One row: label (not cut to 16 bits, so a dump past $FFFF shows five digits), bytes, padding and
// the character column. Letters follow the stream's current case.
void printRow(Memory& memory, uint16_t start, int row, int count) {
    // The last row may be short: a count of 20 gives a second row with row 16 and last 20, so four
    // bytes.
    const int last = row + 16 < count ? row + 16 : count;
    std::cout << std::hex << std::setw(4) << std::setfill('0') << (uint32_t(start) + uint32_t(row)) << ": ";
    std::string characters;
    for (int i = row; i < last; ++i) {
        // The cast wraps the read address at 64 KB: from $FFF8, offset 8 reads $0000.
        const uint8_t value = memory.read(uint16_t(start + i));
        // Without the unsigned cast the stream would print the byte as a character.
        std::cout << std::setw(2) << std::setfill('0') << unsigned(value) << " ";
        characters += value >= 32 && value <= 126 ? char(value) : '.';
    }
    // Each missing byte is three columns wide, so a four-byte row gets 36 spaces and its
    // characters still line up.
    std::cout << std::string(size_t(16 - (last - row)) * 3, ' ') << " " << characters << "\n";
}

}  // namespace

std::string MemoryDumpCommand::name() const { return "m"; }
std::string MemoryDumpCommand::category() const { return "Memory"; }
std::string MemoryDumpCommand::summary() const { return "m         - Hex dump memory"; }
std::string MemoryDumpCommand::help() const {
    return "m <addr> [count]   - hex dump memory at $addr for [count] bytes";
}

void MemoryDumpCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    if (args.size() < 2 || isHelpRequest(args[1])) {
        std::cout << "Usage: " << help() << std::endl;
        return;
    }
    if (monitor.backend == nullptr || monitor.backend->memory == nullptr) return;
    try {
        const uint16_t start = uint16_t(parseAddress(args[1]));
        // The count is parsed as decimal, and leaving it out gives one full row.
        const int32_t count = args.size() > 2 ? parseDecimal(args[2]) : 16;
        if (count < 1) return;
        // The limit also keeps row + 16 in printRow far from int overflow.
        if (count > kMaxCount) {
            std::cout << "Invalid count. Maximum supported count is 65536.\n";
            return;
        }
        for (int row = 0; row < count; row += 16) printRow(*monitor.backend->memory, start, row, count);
    } catch (const std::exception& error) {
        std::cout << "Error: Invalid address or count: " << error.what() << ". Usage: " << help() << std::endl;
    }
}
