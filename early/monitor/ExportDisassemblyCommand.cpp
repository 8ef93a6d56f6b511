/*
 * Writes a disassembly of a memory range to a text file. The third word sets the end, either as an
 * address or as a count, and the listing is complete in memory before the output path is checked
 * and opened. That order means a bad argument cannot empty an existing file. Every failure after
 * the opening checks is reported on the console, and success only once the file has been closed
 * without error.
 */
#include "monitor/ExportDisassemblyCommand.h"

#include <cctype>
#include <fstream>
#include <iostream>

#include "board/Memory.h"
#include "diagnostics/RegularFile.h"
#include "monitor/Disassembler.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

namespace {

// An empty word passes, as the loop finds nothing to reject. The cast to unsigned char is needed
// because isxdigit is undefined for negative values, which a plain char above 127 may have.
bool onlyHexDigits(const std::string& word) {
    for (char c : word) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// "$..." is an end address, a bare run of hexadecimal digits a count of instructions (3 bytes each,
// wrapping at 64 KB), anything else an end address again.
uint16_t listingEnd(uint16_t start, const std::string& word) {
    // With start $C000, "50" adds 150 bytes and gives $C096, while "$C200" skips this branch and
    // is read as an address. "C200" without the dollar sign is all hexadecimal digits, so it is
    // taken as a count.
    if ((word.empty() || word[0] != '$') && onlyHexDigits(word))
        return uint16_t(start + 3u * uint32_t(parseIntCount(word)));
    return uint16_t(MonitorCommand::parseAddress(word));
}

}  // namespace

std::string ExportDisassemblyCommand::name() const { return "exportdisasm"; }
std::string ExportDisassemblyCommand::category() const { return "Debugging"; }
std::string ExportDisassemblyCommand::summary() const { return "exportdisasm <addr> <count|endaddr> <file> - Export disassembly to file"; }
std::string ExportDisassemblyCommand::help() const {
    return "exportdisasm <address> <count|endaddr> <file>\n"
               "    Disassemble memory into 6502 assembly instructions starting\n"
               "    at the specified address and write the output to a file.\n"
               "\n"
               "Arguments:\n"
               "    <address>    Starting address (hex, e.g. $C000)\n"
               "    <count>      Number of instructions to disassemble (decimal), OR\n"
               "    <endaddr>    Ending address (hex, e.g. $C200)\n"
               "    <file>       Output filename for the disassembly\n"
               "\n"
               "Examples:\n"
               "    exportdisasm $C000 50 disasm.txt\n"
               "        Exports 50 instructions starting at $C000 into disasm.txt\n"
               "    exportdisasm $C000 $C200 disasm.txt\n"
               "        Exports instructions from $C000 up to (and including) $C200\n";
}

void ExportDisassemblyCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // Tested before the word count, so a lone help word gets the help without the
    // missing-arguments error.
    if (args.size() > 1 && isHelpRequest(args[1])) {
        std::cout << help() << std::endl;
        return;
    }
    if (args.size() < 4) {
        std::cout << "Error: Missing arguments.\n" << help() << std::endl;
        return;
    }
    if (monitor.backend == nullptr || monitor.backend->memory == nullptr) return;
    try {
        const uint16_t start = uint16_t(parseAddress(args[1]));
        const uint16_t end = listingEnd(start, args[2]);
        // The disassembler takes a position argument; this local fills it and is dropped
        // afterwards, so the export keeps no position between calls.
        uint16_t next = start;
        const std::string listing = Disassembler::disassembleRange(start, end, next, *monitor.backend->memory);
        const std::string& path = args[3];
        // Has to come before the stream is opened, since opening with trunc already empties the
        // file. An empty refusal text means the path is accepted.
        if (const std::string refusal = RegularFile::outputRefusal("Disassembly file", path); !refusal.empty()) {
            std::cout << "Error: " << refusal << std::endl;
            return;
        }
        std::ofstream out(path, std::ios::out | std::ios::trunc);
        if (!out.is_open()) {
            std::cout << "Error: Could not open file " << path << " for writing." << std::endl;
            return;
        }
        out << listing;
        // Closing flushes what is still buffered, so the fail test must come after it; a write
        // error may show up only here.
        out.close();
        // A full disk or a failing device must not be reported as an export.
        if (out.fail()) {
            // The file was already opened and truncated by now, so a partial one can remain on
            // disk.
            std::cout << "Error: Could not write file " << path << "." << std::endl;
            return;
        }
        std::cout << "Disassembly exported to " << path << std::endl;
    } catch (const std::exception& error) {
        // Reached when an address or count fails to parse, which happens before the output file is
        // touched.
        std::cout << "Error: Invalid arguments: " << error.what() << ". Usage:\n" << help() << std::endl;
    }
}
