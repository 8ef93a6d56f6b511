// Lines typed into the machine monitor's console (one per input line, at most eight), in a scratch
// working folder so that commands that write files write there. And the same lines read by a monitor
// whose only machine is a memory and its PLA, where each line is also put to the assembler alone.
#include <unistd.h>

#include <filesystem>

#include "board/Memory.h"
#include "board/PLA.h"
#include "monitor/AssembleCommand.h"
#include "monitor/Assembler.h"
#include "monitor/MLMonitorBackend.h"
#include "monitor/DebugManager.h"
#include "monitor/MLMonitor.h"
#include "monitor/MonitorConsole.h"
#include "monitor/MonitorController.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/MachineRig.h"

namespace fuzz {

namespace {

void workInScratch() {
    static const bool inScratch = [] {
        std::filesystem::current_path(scratch().path());
        return true;
    }();
    (void)inScratch;
}

// The input's lines, at most eight.
std::vector<std::string> linesOf(Input input) {
    const std::string text(input.begin(), input.end());
    std::vector<std::string> lines;
    size_t start = 0;
    while (lines.size() < 8 && start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Empties what a monitor keeps from line to line (breakpoints, watches, an assembly in progress,
// a capture), so that every input starts from the same monitor.
void clearMonitor(MLMonitor& lines) {
    if (auto* assembler = dynamic_cast<AssembleCommand*>(lines.findCommand("a")); assembler && assembler->isInteractive())
        (void)lines.executeCommand(".");
    (void)lines.executeCommand("capture off");
    lines.clearBreakpoints();
    lines.clearWriteWatches();
    lines.clearReadWatches();
    (void)lines.takeMessages();
}

// A monitor whose only machine is a memory and its PLA, made once: building the two costs more than
// most lines. Every input finds the memory as it was made and the monitor emptied.
struct LoneMonitor {
    LoneMonitor() {
        memory.pla = &pla;
        backend.memory = &memory;
        backend.pla = &pla;
        monitor.backend = &backend;
        ram = memory.ram;
        colorRam = memory.colorRam;
    }
    void begin() {
        memory.ram.assign(ram.begin(), ram.end());
        memory.colorRam.assign(colorRam.begin(), colorRam.end());
        clearMonitor(monitor);
    }
    Memory memory;
    PLA pla;
    MLMonitorBackend backend;
    MLMonitor monitor;
    std::vector<uint8_t> ram, colorRam;
};

}  // namespace

void runMonitorParse(Input input) {
    quietStandardStreams();
    workInScratch();
    static LoneMonitor rig;
    rig.begin();
    for (const std::string& line : linesOf(input)) {
        rig.monitor.active = true;
        (void)rig.monitor.executeCommand(line);
        // An instruction the assembler takes is one whole instruction at the address it was given.
        Assembler assembler;
        try {
            const AssembledInstruction instruction = assembler.assembleLine(line, 0xFFFE);
            const size_t length = instruction.bytes.size();
            if (length < 1 || length > 3 || instruction.bytes.front() != instruction.opcode ||
                instruction.nextAddress != uint16_t(0xFFFE + length))
                fault("the assembler made no whole instruction of: " + line);
        } catch (const std::exception&) {
        }
    }
}

// The machine at READY with its console open; every input starts from that moment, with the
// monitor's own stores (breakpoints, watches, an assembly in progress) emptied.
struct MonitorMachine : SavedMachine {
    MonitorMachine() {
        DebugManager& debug = *machine.parts().debugManager;
        // The commands are under test, not the window: watch hits that would open it are refused.
        debug.controller()->ensureConsole();
        debug.controller()->console()->refuseWindowForTesting = true;
    }
    MLMonitor& monitor() { return *machine.parts().debugManager->monitor(); }
};

void runMonitor(Input input) {
    quietStandardStreams();
    workInScratch();
    static MonitorMachine rig;
    rig.begin();
    rig.accepted();
    clearMonitor(rig.monitor());
    DebugManager& debug = *rig.machine.parts().debugManager;
    for (const std::string& line : linesOf(input)) {
        rig.monitor().active = true;
        (void)rig.monitor().executeCommand(line);
        debug.pumpMonitor();
    }
}

void seedMonitor(const std::string& folder) {
    const char* lines[] = {
        "help", "m c000 c0ff", "d e000 e040", "a c000\nlda #$01\nsta $d020\njmp $c000\n", "e c000 01 02 03",
        "bp set $c000\nbp list\nbp clear all", "g c000", "n", "t", "r", "cpu", "vic", "sid", "cia", "irq", "pla",
        "cart", "reu", "drive", "iec", "tape", "trace on\ntrace off", "log on", "watch $d020 w",
        "exportdisasm c000 c010 out.txt", "capture on", "reset warm", "reset cold", "vic sprites", "cia1 timers",
        "m $fff0-$0010", "d ffff 10000", "ed c000", "? 1+2",
        // The sub-commands whose arguments are read as decimal numbers, ranges and REU addresses.
        "vic badline 51", "vic bgrow 60", "vic cycle 100 20", "vic border edge 12", "iec device #8",
        "drive 8 mem 0300-03ff", "drive 8 mem 0500 16", "reu dump $1000 20", "reu peek 0:1000",
        // Every operand form the assembler reads, in an assembly and alone. One line each, as a
        // seed's lines are what its descendants cost.
        "a c000\nlda ($12,x)", "lda ($12,x)", "sta ($34),Y", "lda $1234,x", "ldx $12,y", "lda $12,X", "ldx $1234,Y",
        "lda ($1234,x)", "lda ($fe),y", "lda ($123),y", "jmp ($0300)", "asl A", "bne $fffe",
        // The monitor's output file: on (again while open), its status, off, and where it cannot be opened.
        "out on log.txt\nout on\nout status", "out", "out status", "out on no-such-folder/log.txt", "out bogus",
        "help m", "help zz",
        // Number forms: a "0x" prefix, separators and an "h" suffix, a range missing its end, an REU
        // address past 16 MB; counts kept small, as a long listing costs more than all else.
        "m 0Xc000", "m c0_00h", "drive 8 mem 0300-", "drive 8 mem 0300h-03ffH", "reu peek $1000000", "d 0x0801 0x10",
    };
    int index = 0;
    for (const char* line : lines) {
        const std::string text(line);
        writeBytes(folder + "/line" + std::to_string(index++) + ".txt",
                   Input(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
}

}  // namespace fuzz
