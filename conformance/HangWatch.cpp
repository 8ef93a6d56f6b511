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
    const uint16_t pc = cpu.pc;
    if (!evidence.started) {
        const bool atStart = cartridgeAlone || (startAddress ? pc == *startAddress
                                                             : loaded[pc] && machine.pla->regionAt(pc) == PlaRegion::Ram);
        if (!atStart) return;
        begin(machine);
    }
    if (!counting) return;
    ++evidence.instructions;
    if (inProgram(machine, pc)) ++evidence.inProgram;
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
    evidence.instructions = 0;
    evidence.inProgram = 0;
}

HangEvidence HangWatch::finish(const MachineComponents& machine) {
    const CPU& cpu = *machine.cpu;
    evidence.jammed = cpu.halted;
    evidence.pc = cpu.pc;
    const PlaRegion region = machine.pla->regionAt(cpu.pc);
    if (evidence.started && inProgram(machine, cpu.pc)) {
        evidence.where = "the program's memory";
    } else if (region == PlaRegion::Ram) {
        evidence.where = "RAM the program neither loaded nor wrote";
    } else {
        evidence.where = PLA::regionName(region);
    }
    return evidence;
}
