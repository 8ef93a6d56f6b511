/*
 * Exports a disassembly listing of a memory range to a file. execute turns the second argument
 * into an end address, either directly or from an instruction count, and has the disassembler
 * build the whole listing in memory. Only then does writeListing touch the file, so wrong
 * arguments leave it as it was. On failure, execute works out which message fits from the refusal
 * text and the opened flag.
 */
#include "monitor/ExportDisassemblyCommand.h"

#include <filesystem>
#include <fstream>
#include <iostream>

#include "board/Memory.h"
#include "diagnostics/RegularFile.h"
#include "monitor/DisassembleCommand.h"
#include "monitor/Disassembler.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

namespace {

const char kMissing[] =
    "Error: missing arguments.\nUsage: exportdisasm <address> <count|endaddr> <file>\n";

// Digits do not count, since they could just as well belong to a decimal count.
bool hasHexLetter(const std::string& text) {
    for (char c : text) {
        if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) return true;
    }
    return false;
}

// "$..", "0x..", exactly four characters, or three or more with a hexadecimal letter: an end address.
bool looksLikeEndAddress(const std::string& word) {
    if (!word.empty() && word[0] == '$') return true;
    if (word.size() >= 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) return true;
    // Length decides for bare words: 1000 has four characters and is an end address, while 50 and
    // 10000 are counts. C00 qualifies by its letter, but FF is too short.
    return word.size() == 4 || (word.size() >= 3 && hasHexLetter(word));
}

// Writes the whole listing or nothing: a file that could not be written completely is removed
// (only an ordinary file; a device such as /dev/full stays).
bool writeListing(const std::string& path, const std::string& listing, bool& opened) {
    opened = false;
    // With an empty label the result serves as a yes/no test: any text means refused. It must come
    // before the open, which truncates an existing file.
    if (!RegularFile::outputRefusal("", path).empty()) return false;
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    opened = out.is_open();
    if (!opened) return false;
    out << listing;
    // Closing flushes buffered data, so an error such as a full disk may show up only now; fail()
    // has to be checked after it.
    out.close();
    if (!out.fail()) return true;
    std::error_code ignored;
    // The error_code overloads report failure without throwing, so cleaning up cannot replace the
    // write error with an exception.
    if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
    return false;
}

}  // namespace

std::string ExportDisassemblyCommand::name() const { return "exportdisasm"; }
std::string ExportDisassemblyCommand::category() const { return "Debugging"; }
std::string ExportDisassemblyCommand::summary() const {
    return "exportdisasm <addr> <count|endaddr> <file> - Export disassembly to file";
}
std::string ExportDisassemblyCommand::help() const {
    return "exportdisasm - Export disassembly to a file\n"
           "\n"
           "Usage:\n"
           "    exportdisasm <address> <count> <file>\n"
           "    exportdisasm <address> <endaddr> <file>\n"
           "\n"
           "Arguments:\n"
           "    <address>    Starting address, such as $C000 or C000.\n"
           "    <count>      Number of instructions to disassemble, usually decimal.\n"
           "    <endaddr>    Ending address, such as $C200, 0xC200, or C200.\n"
           "    <file>       Output filename for the disassembly.\n"
           "\n"
           "Examples:\n"
           "    exportdisasm $C000 50 disasm.txt\n"
           "        Export about 50 instructions starting at $C000.\n"
           "\n"
           "    exportdisasm $C000 $C200 disasm.txt\n"
           "        Export instructions from $C000 through $C200.\n"
           "\n"
           "    exportdisasm C000 C200 disasm.txt\n"
           "        Same as above, using bare hex addresses.\n"
           "\n"
           "Notes:\n"
           "    - If the second value looks like an address, it is treated as an end address.\n"
           "    - If the second value is a small decimal number, it is treated as a count.\n";
}

void ExportDisassemblyCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    if (args.size() < 2) {
        std::cout << kMissing;
        return;
    }
    // Tested before the check for four words, or exportdisasm help would be answered with the
    // missing-arguments error.
    if (isHelpRequest(args[1])) {
        std::cout << help() << "\n";
        return;
    }
    if (args.size() < 4) {
        std::cout << kMissing;
        return;
    }
    Memory* memory = DisassembleCommand::listingMemory(monitor);
    if (memory == nullptr) return;
    uint16_t start = 0;
    uint16_t end = 0;
    try {
        start = uint16_t(parseAddress(args[1]));
        if (looksLikeEndAddress(args[2])) {
            // Modulo 65536, as every monitor address: $1C100 is $C100, as `d` reads it.
            end = uint16_t(parseAddress(args[2]));
            // An end equal to the start is accepted. The comparison uses the reduced values, so a
            // range cannot run past $FFFF and continue at $0000.
            if (end < start) {
                std::cout << "Error: end address is before start address.\n";
                return;
            }
        } else {
            const long count = parseCount(args[2]);
            if (count < 1) {
                std::cout << "Error: count must be greater than 0.\n";
                return;
            }
            // Three bytes is the longest 6502 instruction, so 50 instructions ask for 150 bytes;
            // shorter ones let more than 50 fit. Counts above 65535 are capped at the whole
            // address space before multiplying, which also keeps 3 * count from overflowing.
            end = DisassembleCommand::spanEnd(start, count > 0xFFFF ? 0x10000 : 3 * count);
        }
    } catch (const std::exception& error) {
        std::cout << "Error: invalid arguments: " << error.what()
                  << "\nUsage: exportdisasm <address> <count|endaddr> <file>\n";
        return;
    }
    uint16_t next = 0;
    // next is required by the call, but its value is not used afterwards.
    const std::string listing = Disassembler::disassembleRange(start, end, next, *memory);
    const std::string& path = args[3];
    bool opened = false;
    if (writeListing(path, listing, opened)) {
        // Asked again, now with a label, to get the text to print. It has to precede the opened
        // test, because a refused path also leaves opened false.
        std::cout << "Disassembly exported to " << path << "\n";
    } else if (const std::string refusal = RegularFile::outputRefusal("Disassembly file", path); !refusal.empty()) {
        std::cout << "Error: " << refusal << "\n";
    } else if (!opened) {
        std::cout << "Error: could not open file " << path << " for writing.\n";
    } else {
        std::cout << "Error: could not write file " << path << "\n";
    }
}
