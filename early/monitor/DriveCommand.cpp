#include "monitor/DriveCommand.h"

#include <iostream>
#include <stdexcept>

#include "monitor/DriveReports.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

// The earlier drive command: its own shorter help (with the Windows-1252 ellipsis byte $85 in it),
// no help word after a drive number, no "Try" lines, and a memory count of 0 that the dump shows as
// its default 16 bytes.

std::string DriveCommand::help() const {
    return
        "\n"
        "drive - Inspect IEC disk drives\n"
        "\n"
        "Usage:\n"
        "  drive                             Show all attached drives\n"
        "  drive <id>                        Show summary for drive (8,9,10\x85)\n"
        "  drive <id> cpu                    Show drive CPU state\n"
        "  drive <id> mem address [count]    Dump memory range\n"
        "  drive <id> via1                   Show VIA1 state (1541/1571)\n"
        "  drive <id> via2                   Show VIA2 state\n"
        "  drive <id> cia                    Show CIA state (1571/1581)\n"
        "  drive <id> fdc                    Show FDC controller state\n"
        "  drive <id> state                  Show drive IEC physical and legacy/debug state\n"
        "  drive <id> step                   Tick drive once\n";
}

void DriveCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // The assembled machine always has a back end; without one there is nothing to report on.
    if (monitor.backend == nullptr) return;
    const MLMonitorBackend& backend = *monitor.backend;
    if (args.size() < 2) {
        printDriveList(backend);
        return;
    }
    if (!args[1].empty() && isHelpRequest(args[1])) {
        std::cout << help();
        return;
    }
    if (args.size() == 2 && (args[1] == "all" || args[1] == "list")) {
        printDriveList(backend);
        return;
    }
    int32_t device = 0;
    if (!readDecimalInt(args[1], device)) {
        std::cout << "Error: drive ID must be numeric: " << args[1] << "\n";
        return;
    }
    if (args.size() == 2) {
        printDriveSummary(backend, device);
        return;
    }
    const std::string& sub = args[2];
    if (sub == "cpu") {
        printDriveCPU(backend, device);
    } else if (sub == "via1") {
        printDriveVIA1(backend, device);
    } else if (sub == "via2") {
        printDriveVIA2(backend, device);
    } else if (sub == "cia") {
        printDriveCIA(backend, device);
    } else if (sub == "fdc") {
        printDriveFDC(backend, device);
    } else if (sub == "state") {
        printDriveBusState(backend, device);
    } else if (sub == "step") {
        stepDriveCPU(backend, device);
    } else if (sub == "mem") {
        dumpMemory(backend, device, args);
    } else {
        std::cout << "Unknown drive subcommand: " << sub << "\n" << help();
    }
}

// A count word of 0 is taken: the dump shows its default 16 bytes.
void DriveCommand::checkMemoryCount(const std::vector<std::string>&, uint16_t) {}
