/*
 * Chooses one of the video chip's debug reports from the words after "vic" and prints it.
 * execute() checks for the back end, picks a branch by the subcommand, reads the numbers that
 * branch needs and passes them to a report function that returns text. Most of these functions
 * take the whole back end, while mode, banks and pixels view the chip directly and therefore test
 * for a missing one here. When the words do not fit, a usage text is printed in place of the
 * report.
 */
#include "monitor/VICCommand.h"

#include <algorithm>
#include <iostream>

#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"
#include "monitor/VicReports.h"
#include "video/Vic.h"
#include "video/VicViews.h"

namespace {

const char* const kMapUsage = "Usage:\n  vic map <raster>\n";
const char* const kRegsUsage =
    "Usage: vic regs [subcommand]\n"
    "Subcommands:\n"
    "  all         Show all registers (default)\n"
    "  raster      Raster/control registers (D011, D012, D016, D018)\n"
    "  irq         Interrupt registers (D019, D01A)\n"
    "  sprites     Sprite control (D015, D017, D01B-D01D)\n"
    "  latch       Latched registers\n"
    "  collisions  Sprite collision latches (D01E, D01F)\n"
    "  colors      Border/background/sprite colors (D020-D02E)\n"
    "  pos         Sprite X/Y positions (D000-D00F, D010)\n";
const char* const kCycleUsage = "Usage:\n  vic cycle\n  vic cycle live\n  vic cycle <raster> <cycle>\n";
const char* const kBorderUsage = "Usage:\n vic border\n vic border edge\n vic border edge <raster>\n";
const char* const kEventsUsage =
    "Usage:\n vic events\n vic events row <raster>\n vic events summary\n vic events <raster>\n";
const char* const kPixelsUsage = "Usage: vic pixels <raster> <x0> <x1>\n";

// A report's text with a line end added when it lacks one.
void printCompleted(const std::string& text) {
    // The check for empty text comes first because back() must not be called on an empty string.
    // An empty report prints nothing at all, not even a line end.
    std::cout << text;
    if (!text.empty() && text.back() != '\n') std::cout << "\n";
}

}  // namespace

std::string VICCommand::help() const {
    return "vic <subcommand>:\n"
           "    mode                   Show current VIC-II graphics mode\n"
           "    badline <r>            Show badline timing around raster\n"
           "    banks                  Show current screen/charset/bitmap base addresses\n"
           "    bgcell <raster> <col>  Dump background cell debug info for a raster/column\n"
           "    bgrow <raster>         Dump all background cells for one raster\n"
           "    border                 Dump current border state\n"
           "    border edge [raster]   Show vertical/horizontal border window around raster\n"
           "    regs <group>           Dump VIC-II registers\n"
           "    cycle                  Show debug info for current raster/cycle\n"
           "    cycle live             Show debug info for current live raster/cycle\n"
           "    cycle <r> <c>          Show debug info for specific raster/cycle\n"
           "    events <r>             Show recorded raster register events\n"
           "    map <r>                Show fetch map for one raster line\n"
           "    pixels <r> <x0> <x1>   Dump pixel composition state for one raster range\n"
           "    row                    Show badline row sequencer\n"
           "    sprite                 Show sprite DMA state\n";
}

// The group names that "vic regs" accepts; execute() compares against them before asking for a
// report. The list is built once and stays alive, so returning a reference is fine. A new group
// also has to be added to kRegsUsage, which is written by hand.
const std::vector<std::string>& VICCommand::registerGroups() {
    static const std::vector<std::string> groups = {"all",        "raster", "irq", "sprites",
                                                    "latch",      "collisions", "colors", "pos"};
    return groups;
}

void VICCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    // Comes even before the help, so without a back end "vic help" gets this message too.
    if (monitor.backend == nullptr) {
        std::cout << "Monitor backend is not attached.\n";
        return;
    }
    if (args.size() < 2) {
        std::cout << help() << "\n";
        return;
    }
    if (isHelpRequest(args[1])) {
        std::cout << "Usage:\n" << help() << "\n";
        return;
    }
    const MLMonitorBackend& backend = *monitor.backend;
    // May be null although the back end exists. The branches that use it directly test it
    // themselves.
    const Vic* vic = backend.vic;
    const std::string& sub = args[1];
    const size_t words = args.size();
    // Shared by the branches for their numbers, and passed on only after decimal() has succeeded
    // for the ones in use.
    int32_t a = 0, b = 0, c = 0;
    // A word that is not a decimal number is named before the usage that follows.
    const auto decimal = [](const std::string& word, int32_t& value) {
        // Converts the parser's exception into a false result, so that a branch can join the word
        // count and its numbers with &&. The count has to stand first, because it keeps args from
        // being read past its end. With several numbers, reading stops at the first bad one, and
        // only that one is named.
        try {
            value = parseDecimal(word);
            return true;
        } catch (const MonitorNumberError& error) {
            std::cout << "Error: " << error.what() << "\n";
            return false;
        }
    };

    if (sub == "mode") {
        std::cout << "Current VIC-II mode: " << (vic != nullptr ? VicViews(*vic).graphicsModeName() : "VIC not attached\n") << "\n";
    } else if (sub == "banks") {
        std::cout << (vic != nullptr ? VicViews(*vic).describeBanks() : "VIC not attached\n");
    } else if (sub == "regs") {
        if (words == 2) {
            std::cout << kRegsUsage;
            return;
        }
        const auto& groups = registerGroups();
        // Keeps unknown group names away from printVicRegisters(); the match is exact, so "Colors"
        // is refused.
        if (std::find(groups.begin(), groups.end(), args[2]) == groups.end()) {
            std::cout << kRegsUsage;
            return;
        }
        printCompleted(printVicRegisters(backend, args[2]));
    } else if (sub == "row") {
        std::cout << (words == 2 ? printBadlineRowState(backend) : help());
    } else if (sub == "sprite") {
        std::cout << (words == 2 ? printSpriteDmaState(backend) : help());
    } else if (sub == "border") {
        if (words == 2) {
            std::cout << printBorderState(backend);
        } else if (args[2] != "edge") {
            std::cout << kBorderUsage;
        } else if (words == 3) {
            std::cout << printBorderWindowAtCurrentRaster(backend);
        } else if (words == 4) {
            // Prints one of two texts: the border window around the given raster, or, after the
            // error line from decimal(), the usage.
            std::cout << (decimal(args[3], a) ? printBorderWindow(backend, a) : kBorderUsage);
        }
    } else if (sub == "events") {
        if (words == 2) {
            std::cout << printAllRasterEvents(backend);
        } else if (words == 3 && args[2] == "summary") {
            // Has to be tested before the three-word form below, which would try to read "summary"
            // as a raster number and report an error.
            std::cout << printRasterEventSummary(backend);
        } else if (words == 3) {
            if (decimal(args[2], a))
                printCompleted(printRasterEvents(backend, uint32_t(a)));
            else
                std::cout << kEventsUsage;
        } else if (words == 4 && args[2] == "row") {
            // "row" takes its raster from args[3], one place later than the plain "vic events
            // <raster>" form.
            if (decimal(args[3], a))
                printCompleted(printRasterRowState(backend, a));
            else
                std::cout << kEventsUsage;
        } else {
            std::cout << kEventsUsage;
        }
    } else if (sub == "badline") {
        // With a wrong word count decimal() is not called, so the help appears without an error
        // line. For a word that is no number, the error line comes first.
        std::cout << (words == 3 && decimal(args[2], a) ? printBadlineTimeline(backend, a) : help());
    } else if (sub == "bgrow") {
        std::cout << (words == 3 && decimal(args[2], a) ? printBackgroundRow(backend, uint32_t(a)) : help());
    } else if (sub == "bgcell") {
        // Worked out ahead of the output, because decimal() may print an error of its own, which
        // should come before the help.
        const bool read = words == 4 && decimal(args[2], a) && decimal(args[3], b);
        std::cout << (read ? printBackgroundCell(backend, uint32_t(a), uint32_t(b)) : help());
    } else if (sub == "map") {
        if (words == 3 && decimal(args[2], a))
            printCompleted(printRasterFetchMap(backend, uint32_t(a)));
        else
            std::cout << kMapUsage;
    } else if (sub == "cycle") {
        if (words == 2) {
            printCompleted(printLiveCycleDebug(backend));
        } else if (words == 3 && args[2] == "live") {
            // The same report as a bare "vic cycle"; the word only states the default.
            std::cout << printLiveCycleDebug(backend);
        } else if (words == 4 && decimal(args[2], a) && decimal(args[3], b)) {
            printCompleted(printCycleDebug(backend, a, b));
        } else {
            std::cout << kCycleUsage;
        }
    } else if (sub == "pixels") {
        // All three numbers must be readable: the raster line and the two x positions, in the
        // order the usage gives them. "vic pixels 100 24 x" names "x" as the error and then prints
        // the usage.
        const bool read = words == 5 && decimal(args[2], a) && decimal(args[3], b) &&
                          decimal(args[4], c);
        if (!read)
            std::cout << kPixelsUsage;
        else
            std::cout << (vic != nullptr ? VicViews(*vic).describePixelComposition(a, b, c) : "VIC not available");
    } else {
        std::cout << "Unknown vic subcommand: " << sub << "\n" << help() << "\n";
    }
}
