#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conformance/InterruptNesting.h"
#include "program/InstructionWatch.h"

struct ProgramImage;

// What the runner saw of a run that was watched for its hang: whether the program started, and what
// the processor ran in the budget's last frame. A program listed to hang passes on it (RunOutcome).
struct HangEvidence {
    bool watched = false;
    bool started = false;
    // The start the watch looked for, as a line names it ("its start at $0810").
    std::string start;
    // The processor stands in its own JAM state: only a reset brings it back.
    bool jammed = false;
    // Instructions the last frame ran, and those of them in the program's memory: all of them, and
    // those of the main line (outside interrupt and NMI handlers).
    uint64_t instructions = 0;
    uint64_t inProgram = 0;
    uint64_t mainLine = 0;
    uint64_t mainLineInProgram = 0;
    // Where the main line's last instruction of the frame was, and what the memory map has there.
    uint16_t mainLinePc = 0;
    std::string mainLineWhere;
    // Where the processor was at the end, and what the memory map has there ("KERNAL ROM").
    uint16_t pc = 0;
    std::string where;

    // More than half of the frame's main line ran in the program's memory: its own loop holds the
    // processor, whatever its interrupt handlers do. A frame whose main line never ran (the processor
    // inside handlers from its start to its end: an interrupt that is never acknowledged, a handler
    // that never returns) is the handlers' hang, and is judged by their code the same way.
    bool inProgramsOwnCode() const {
        if (mainLine > 0) return mainLineInProgram * 2 > mainLine;
        return instructions > 0 && inProgram * 2 > instructions;
    }
};

// Watches a run for the hang of a program listed to hang, at every instruction start from the run's
// start. Until the program has started it looks for its start: the SYS address; for a program
// started with RUN, its first instruction inside its loaded bytes (BASIC itself is not the program's
// code); a cartridge that runs alone has started at power-on. It follows the processor in and out of
// interrupt handlers all along (InterruptNesting), and on the frame it is asked to count it tells the
// program's memory from the rest by where each instruction starts: RAM the program was loaded into or
// that changed after it started, or, for a cartridge that runs alone, the cartridge's ROM and I/O
// area; never the KERNAL, BASIC or character ROM.
class HangWatch : public InstructionWatch {
public:
    // A placed program (`image`) started at `start` (none: RUN); no image: a cartridge alone.
    HangWatch(const ProgramImage* image, std::optional<uint16_t> start);

    void instructionStarts(const MachineComponents& machine) override;

    bool started() const { return evidence.started; }
    // The counts start again with the frame about to run.
    void countFrame();
    // The evidence with the processor as it stands at the end of the run.
    HangEvidence finish(const MachineComponents& machine);

private:
    // An instruction start seen but not yet counted: the next start tells whether an interrupt entry
    // took its place.
    struct Start {
        bool seen = false;
        uint16_t pc = 0;
        bool inProgram = false;
        bool inHandler = false;
    };
    bool inProgram(const MachineComponents& machine, uint16_t pc) const;
    std::string regionOf(const MachineComponents& machine, uint16_t pc) const;
    void begin(const MachineComponents& machine);
    void count(const Start& start);

    HangEvidence evidence;
    std::optional<uint16_t> startAddress;
    bool cartridgeAlone = false;
    // A bit per address the program was loaded into.
    std::vector<bool> loaded;
    // RAM as it stood when the program started: an address that differs now was written since.
    std::vector<uint8_t> ramAtStart;
    InterruptNesting nesting;
    Start pending;
    bool counting = false;
};
