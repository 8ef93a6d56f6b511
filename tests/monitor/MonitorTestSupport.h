#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "board/Memory.h"
#include "cpu/CPU.h"
#include "machine/MachineTestSupport.h"
#include "iec/IECBUS.h"
#include "monitor/DebugManager.h"
#include "sound/SID.h"
#include "video/Vic.h"

// One machine cycle in the run loop's order: the processor when the VIC leaves it the bus, then SID,
// both CIAs, the VIC and the serial bus (and through it the drives).
inline void stepMachineCycle(MachineComponents& p) {
    uint32_t cycles = 1;
    if (p.vic->aecHigh) {
        p.cpu->tick();
        cycles = std::max<uint32_t>(p.cpu->takeElapsedCycles(), 1);
    }
    p.sid->clock(cycles);
    p.cia1->tick(cycles);
    p.cia2->tick(cycles);
    p.vic->tick(int(cycles));
    p.iecBus->tick(cycles);
}

// A headless machine on the free ROMs, powered on, with its monitor at hand.
struct MonitorMachine {
    BootedMachine machine{"PAL"};

    MachineComponents& parts() { return machine.parts(); }
    DebugManager& debug() { return *parts().debugManager; }
    MLMonitor& monitor() { return *debug().monitor(); }
    MLMonitorBackend& backend() { return *debug().backend(); }
    Memory& memory() { return *parts().memory; }
    CPU& cpu() { return *parts().cpu; }
    Vic& vic() { return *parts().vic; }

    std::string run(const std::string& line) { return monitor().executeCommand(line); }
    void poke(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t byte : bytes) memory().pokeRam(address++, byte);
    }
    // The console's lines as one text, a newline after each.
    std::string consoleText() {
        std::string text;
        const MonitorConsole* console = debug().controller()->console();
        if (console == nullptr) return text;
        for (const ConsoleLine& line : console->scrollback) text += line.text + "\n";
        return text;
    }
};

// One typed line and the text the monitor must answer.
struct LineCase {
    const char* line;
    std::string output;
};

inline void expectOutputs(MonitorMachine& m, const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) EXPECT_EQ(m.run(c.line), c.output) << c.line;
}
