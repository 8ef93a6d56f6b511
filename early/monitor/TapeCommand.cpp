#include "monitor/TapeCommand.h"

#include <climits>
#include <iostream>

#include "board/Cassette.h"
#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/MonitorArguments.h"

std::string TapeCommand::summary() const { return "tape      - Show current tape position and upcoming pulses"; }

std::string TapeCommand::help() const {
    return "tape [count]\n"
           "  Display current tape debug info. Shows the pulse index and the next [count] pulses.\n"
           "  If count is omitted, defaults to 8.\n";
}

// The count has no limits: a minus sign wraps to a huge count, which lists the rest of the tape. There
// is no help word either; "help tape" shows the text.
void TapeCommand::execute(MLMonitor& monitor, const std::vector<std::string>& args) {
    uint32_t count = 8;
    if (args.size() > 1) {
        try {
            count = convertUnsigned(args[1], 10);
        } catch (const std::exception& error) {
            std::cout << "Invalid argument: " << error.what() << std::endl;
            return;
        }
    }
    const Cassette* cassette = monitor.backend != nullptr ? monitor.backend->cassette : nullptr;
    if (cassette == nullptr) {
        std::cout << "CASSETTE not attached\n";
        return;
    }
    std::cout << cassette->describe(count > uint32_t(INT_MAX) ? INT_MAX : int(count));
}
