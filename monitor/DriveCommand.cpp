/*
 * Turns the words of a drive line into one call of a report, a memory dump or a processor step.
 * args[0] is the command itself, args[1] the device number or a general word, and args[2] the
 * subcommand; later words matter only to mem. execute tests them in that order and stops at the
 * first form that fits. Whether the device exists is left to the called function, which looks it
 * up on the bus.
 */
#include "monitor/DriveCommand.h"

#include <iostream>
#include <stdexcept>

#include "monitor/DriveReports.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

std::string DriveCommand::help() const {
    return
        "drive - Inspect and control IEC disk drives\n"
        "\n"
        "Usage:\n"
        "  drive\n"
        "  drive list\n"
        "  drive all\n"
        "  drive <id>\n"
        "  drive <id> <subcommand>\n"
        "\n"
        "General:\n"
        "  drive                             Show all attached drives\n"
        "  drive list                        Show all attached drives\n"
        "  drive all                         Show all attached drives\n"
        "  drive help                        Show this help text\n"
        "\n"
        "Drive summary:\n"
        "  drive <id>                        Show summary for drive ID, such as 8, 9, or 10\n"
        "\n"
        "Subcommands:\n"
        "  drive <id> cpu                    Show drive CPU state\n"
        "  drive <id> mem <addr> [count]     Dump drive memory from address\n"
        "  drive <id> mem <start>-<end>      Dump drive memory range\n"
        "  drive <id> via1                   Show VIA1 state, usually 1541/1571\n"
        "  drive <id> via2                   Show VIA2 state, usually 1541/1571\n"
        "  drive <id> cia                    Show CIA state, usually 1571/1581\n"
        "  drive <id> fdc                    Show FDC controller state, usually 1581/1571\n"
        "  drive <id> state                  Show IEC physical and debug state\n"
        "  drive <id> step                   Step/tick the drive CPU once\n"
        "  drive <id> help                   Show this help text\n"
        "\n"
        "Examples:\n"
        "  drive\n"
        "  drive list\n"
        "  drive 8\n"
        "  drive 8 cpu\n"
        "  drive 8 mem $0300\n"
        "  drive 8 mem $0300 64\n"
        "  drive 8 mem $0300-$03FF\n"
        "  drive 8 via1\n"
        "  drive 8 state\n"
        "  drive 8 step\n";
}

void DriveCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // Comes before the word tests because the backend is dereferenced right after it, so even
    // drive help needs an attached backend.
    if (monitor.backend == nullptr) {
        std::cout << "Monitor backend is not attached.\n";
        return;
    }
    const MLMonitorBackend& backend = *monitor.backend;
    if (args.size() < 2) {
        printDriveList(backend);
        return;
    }
    // Has to come before the number is parsed, or help would be refused as a non-numeric ID.
    if (isHelpRequest(args[1])) {
        std::cout << help();
        return;
    }
    // These words count only when they stand alone: drive list 8 has three words, falls through to
    // the number check and is refused there.
    if (args.size() == 2 && (args[1] == "all" || args[1] == "list")) {
        printDriveList(backend);
        return;
    }
    int32_t device = 0;
    // Checks the form of the number only. The range 0-255 is enforced in findReportedDrive, so
    // drive 300 passes here and is reported there as no such device.
    if (!readDecimalInt(args[1], device)) {
        std::cout << "Error: drive ID must be numeric: " << args[1] << "\nTry: drive help\n";
        return;
    }
    if (args.size() == 2) {
        printDriveSummary(backend, device);
        return;
    }
    const std::string& sub = args[2];
    if (isHelpRequest(sub)) {
        std::cout << help();
    } else if (sub == "mem") {
        // Gets the whole word list because its form has further words. The other branches ignore
        // extras, so drive 8 cpu x acts as drive 8 cpu.
        dumpMemory(backend, device, args);
    } else if (sub == "cpu") {
        printDriveCPU(backend, device);
    } else if (sub == "state") {
        printDriveBusState(backend, device);
    } else if (sub == "step") {
        // Unlike the reports around it, this advances the emulated processor.
        stepDriveCPU(backend, device);
    } else if (sub == "via1") {
        printDriveVIA1(backend, device);
    } else if (sub == "via2") {
        printDriveVIA2(backend, device);
    } else if (sub == "cia") {
        printDriveCIA(backend, device);
    } else if (sub == "fdc") {
        printDriveFDC(backend, device);
    } else {
        std::cout << "Unknown drive subcommand: " << sub << "\nTry: drive help\n";
    }
}

// A count word must give a count: a range always has one.
void DriveCommand::checkMemoryCount(const std::vector<std::string>& args, uint16_t count) {
    // Without a fifth word, count 0 is legal and makes printDriveMemory show its default of 16
    // bytes. With one, as in drive 8 mem $0300 0, it is refused; dumpMemory catches the exception
    // and prints the usage.
    if (args.size() > 4 && count == 0) throw std::runtime_error("Count must be greater than 0");
}
