/*
 * Parses the words after drive <id> mem into a start and a byte count, then hands them to
 * printDriveMemory; any parse error prints a message and the usage instead.
 */
#include <iostream>
#include <stdexcept>

#include "monitor/DriveCommand.h"
#include "monitor/DriveReports.h"
#include "monitor/MonitorArguments.h"

// The memory form's words, read alike by both programs' drive commands.

void DriveCommand::printMemoryUsage(int32_t device) {
    std::cout << "Usage:\n  drive " << device << " mem <addr> [count]\n  drive " << device << " mem <start>-<end>\n";
}

void DriveCommand::readMemoryForm(const std::vector<std::string>& args, uint16_t& start, uint16_t& count) {
    const std::string& where = args[3];
    const bool range = where.find('-') != std::string::npos || where.find("..") != std::string::npos ||
                       where.find(':') != std::string::npos;
    count = 0;
    if (range) {
        const auto [first, last] = parseAddressRange(where);
        // The count must fit in 16 bits: $0000-$FFFE gives 65535, while $0000-$FFFF would give
        // 65536, wrap to 0 and be taken for the default length.
        if (last - first > 0xFFFE) throw std::runtime_error("Range too large");
        start = first;
        // Both ends are included: $0300-$03FF gives 256. A word after a range is not read.
        count = uint16_t(last - first + 1);
        return;
    }
    start = uint16_t(parseAddress(where));
    if (args.size() > 4) count = uint16_t(parseAddress(args[4]));
}

void DriveCommand::dumpMemory(const MLMonitorBackend& backend, int32_t device, const std::vector<std::string>& args) {
    if (args.size() < 4) {
        printMemoryUsage(device);
        return;
    }
    uint16_t start = 0;
    uint16_t count = 0;
    try {
        readMemoryForm(args, start, count);
        checkMemoryCount(args, count);
    } catch (const std::exception& error) {
        std::cout << "Error parsing mem arguments: " << error.what() << "\n";
        printMemoryUsage(device);
        return;
    }
    // The device is looked up only here, so bad arguments are reported before a missing drive.
    printDriveMemory(backend, device, start, count);
}
