// Lines typed into the machine monitor's console (one per input line, at most eight), in a scratch
// working folder so that commands that write files write there.
#include <unistd.h>

#include <filesystem>

#include "monitor/DebugManager.h"
#include "monitor/MLMonitor.h"
#include "monitor/MonitorConsole.h"
#include "monitor/MonitorController.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/MachineRig.h"

namespace fuzz {

void runMonitor(Input input) {
    quietStandardStreams();
    static const bool inScratch = [] {
        std::filesystem::current_path(scratch().path());
        return true;
    }();
    (void)inScratch;
    BootedMachine machine("PAL");
    DebugManager& debug = *machine.parts().debugManager;
    // The commands are under test, not the window: watch hits that would open it are refused.
    debug.controller()->ensureConsole();
    debug.controller()->console()->refuseWindowForTesting = true;
    MLMonitor& monitor = *debug.monitor();
    const std::string text(input.begin(), input.end());
    size_t start = 0;
    for (int line = 0; line < 8 && start <= text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        monitor.active = true;
        (void)monitor.executeCommand(text.substr(start, end - start));
        debug.pumpMonitor();
        start = end + 1;
    }
}

void seedMonitor(const std::string& folder) {
    const char* lines[] = {
        "help", "m c000 c0ff", "d e000 e040", "a c000\nlda #$01\nsta $d020\njmp $c000\n", "e c000 01 02 03",
        "bp set $c000\nbp list\nbp clear all", "g c000", "n", "t", "r", "cpu", "vic", "sid", "cia", "irq", "pla",
        "cart", "reu", "drive", "iec", "tape", "trace on\ntrace off", "log on", "watch $d020 w",
        "exportdisasm c000 c010 out.txt", "capture on", "reset warm", "reset cold", "vic sprites", "cia1 timers",
        "m $fff0-$0010", "d ffff 10000", "ed c000", "? 1+2",
    };
    int index = 0;
    for (const char* line : lines) {
        const std::string text(line);
        writeBytes(folder + "/line" + std::to_string(index++) + ".txt",
                   Input(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
}

}  // namespace fuzz
