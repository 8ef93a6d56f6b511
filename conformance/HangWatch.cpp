#include "conformance/HangWatch.h"

#include <cstdio>

#include "board/PLA.h"
#include "conformance/ProgramStart.h"
#include "program/MachineComponents.h"

namespace {

constexpr uint16_t kExpansionIo = 0xDE00;

std::string hexAddress(uint16_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", address);
    return text;
}

}  // namespace

HangWatch::HangWatch(const ProgramImage* image, std::optional<uint16_t> start)
    : startAddress(start), cartridgeAlone(image == nullptr), loaded(0x10000, false) {
    evidence.watched = true;
    if (image != nullptr) {
        for (uint32_t address = image->load; address < image->end(); ++address) loaded[address] = true;
    }
    if (cartridgeAlone) {
        evidence.start = "power-on";
    } else if (startAddress) {
        evidence.start = "its start at " + hexAddress(*startAddress);
    } else {
        evidence.start = "an instruction in its loaded bytes after RUN";
    }
}

void HangWatch::begin(const MachineComponents& machine) {
    evidence.started = true;
    ramAtStart = machine.memory->ram;
}

void HangWatch::instructionStarts(const MachineComponents& machine) {
    const CPU& cpu = *machine.cpu;
    // A jammed processor starts nothing: the run loop asks at every cycle it stands still.
    if (cpu.halted) return;
    // The start seen last was an instruction, unless an IRQ or NMI entry took its place.
    if (!nesting.follow(cpu)) count(pending);
    pending = Start{};
    if (counting) noteHandlersOpen();
    const uint16_t pc = cpu.pc;
    lastStart = pc;
    if (!evidence.started) {
        const bool atStart = cartridgeAlone || (startAddress ? pc == *startAddress
                                                             : loaded[pc] && machine.pla->regionAt(pc) == PlaRegion::Ram);
        if (!atStart) return;
        begin(machine);
    }
    if (counting) pending = Start{true, pc, inProgram(machine, pc), nesting.handlers()};
}

void HangWatch::count(const Start& start) {
    if (!start.seen) return;
    evidence.all.add(start.pc, start.inProgram);
    if (start.handlers == 0) evidence.mainLine.add(start.pc, start.inProgram);
    // The held handler's own code; that of the handlers nested in it runs deeper.
    if (start.handlers != 0 && start.handlers == evidence.heldHandlers) evidence.held.add(start.pc, start.inProgram);
}

// The handlers open through the whole frame are those open at each of its starts. When fewer are, the
// instructions counted for the innermost so far were nested in the one now held, not its own.
void HangWatch::noteHandlersOpen() {
    if (nesting.handlers() >= evidence.heldHandlers) return;
    evidence.heldHandlers = nesting.handlers();
    evidence.held = {};
}

bool HangWatch::inProgram(const MachineComponents& machine, uint16_t pc) const {
    switch (machine.pla->regionAt(pc)) {
        case PlaRegion::Ram: return loaded[pc] || machine.memory->ram[pc] != ramAtStart[pc];
        case PlaRegion::CartridgeLo:
        case PlaRegion::CartridgeHi:
        case PlaRegion::CartridgeHiE000: return cartridgeAlone;
        case PlaRegion::Io: return cartridgeAlone && pc >= kExpansionIo;
        default: return false;
    }
}

void HangWatch::countFrame() {
    counting = true;
    pending = Start{};
    evidence.all = {};
    evidence.mainLine = {};
    evidence.held = {};
    evidence.heldHandlers = nesting.handlers();
}

std::string HangWatch::regionOf(const MachineComponents& machine, uint16_t pc) const {
    const PlaRegion region = machine.pla->regionAt(pc);
    if (evidence.started && inProgram(machine, pc)) return "the program's memory";
    if (region == PlaRegion::Ram) return evidence.started ? "RAM the program neither loaded nor wrote" : "RAM";
    return std::string(PLA::regionName(region));
}

HangEvidence HangWatch::finish(const MachineComponents& machine) {
    const CPU& cpu = *machine.cpu;
    // The last start of the frame: no entry is known to have taken its place.
    count(pending);
    pending = Start{};
    evidence.jammed = cpu.halted;
    evidence.pc = lastStart.value_or(cpu.pc);
    evidence.where = regionOf(machine, evidence.pc);
    if (evidence.heldHandlers != 0) evidence.heldKind = nesting.kindAt(evidence.heldHandlers);
    if (evidence.judged() != HangEvidence::Line::Handlers) {
        evidence.lineWhere = regionOf(machine, evidence.judgedCount().lastPc);
    }
    return evidence;
}
