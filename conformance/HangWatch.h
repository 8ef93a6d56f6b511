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
    // The code a frame is judged by: the main line, or, when the main line never ran, the handler that
    // took its place, or, when none did, the interrupt handlers together.
    enum class Line { MainLine, HeldHandler, Handlers };

    // Instructions of some of the code a frame ran, and how many of them started in the program's memory.
    struct CodeCount {
        uint64_t instructions = 0;
        uint64_t inProgram = 0;
        // Where the last of them started.
        uint16_t lastPc = 0;

        void add(uint16_t pc, bool own) {
            ++instructions;
            if (own) ++inProgram;
            lastPc = pc;
        }
        bool mostlyTheProgram() const { return inProgram * 2 > instructions; }
    };

    bool watched = false;
    bool started = false;
    // The start the watch looked for, as a line names it ("its start at $0810").
    std::string start;
    // The processor stands in its own JAM state: only a reset brings it back.
    bool jammed = false;
    // All the instructions the last frame ran, and those of its main line (outside interrupt and NMI
    // handlers).
    CodeCount all;
    CodeCount mainLine;
    // How many handlers, one in another, stayed open through the whole last frame: entered before it
    // and never left (0: none). The innermost of them is what the processor came back to between the
    // interrupts nested in it; when the main line never ran, that handler is the main line it has
    // become (NMI or BRK code that jumps into BASIC's warm start and never returns), and `held` counts
    // its own instructions, not those of the handlers nested in it.
    size_t heldHandlers = 0;
    InterruptKind heldKind = InterruptKind::None;
    CodeCount held;
    // What the memory map has where the judged code's last instruction started ("KERNAL ROM").
    std::string lineWhere;
    // Where the processor was at the end (the start of the instruction it stood in), and what the
    // memory map has there.
    uint16_t pc = 0;
    std::string where;

    Line judged() const {
        if (mainLine.instructions > 0) return Line::MainLine;
        if (held.instructions > 0) return Line::HeldHandler;
        return Line::Handlers;
    }
    const CodeCount& judgedCount() const {
        switch (judged()) {
            case Line::MainLine: return mainLine;
            case Line::HeldHandler: return held;
            case Line::Handlers: break;
        }
        return all;
    }
    // More than half of the judged code ran in the program's memory: its own loop holds the processor,
    // whatever the handlers nested in it do. A frame with no main line nor a handler in its place (an
    // interrupt that is never acknowledged comes again at each RTI) is the handlers' hang, and is
    // judged by all their code.
    bool inProgramsOwnCode() const {
        const CodeCount& count = judgedCount();
        return count.instructions > 0 && count.mostlyTheProgram();
    }
};

// Watches a run for the hang of a program listed to hang, at every instruction start from the run's
// start. Until the program has started it looks for its start: the SYS address; for a program
// started with RUN, its first instruction inside its loaded bytes (BASIC itself is not the program's
// code); a cartridge that runs alone has started at power-on. It follows the processor in and out of
// interrupt handlers all along (InterruptNesting), and on the frame it is asked to count it notes
// which of them stay open all through it and tells the program's memory from the rest by where each
// instruction starts: RAM the program was loaded into or that changed after it started, or, for a
// cartridge that runs alone, the cartridge's ROM and I/O area; never the KERNAL, BASIC or character
// ROM.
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
        // The handlers the processor was inside, one in another.
        size_t handlers = 0;
    };
    bool inProgram(const MachineComponents& machine, uint16_t pc) const;
    std::string regionOf(const MachineComponents& machine, uint16_t pc) const;
    void begin(const MachineComponents& machine);
    void count(const Start& start);
    // Every start of the counted frame, an entry's too: a handler left there was not open all through.
    void noteHandlersOpen();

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
    // The start of the instruction the processor is in (a jammed one's JAM): its PC register may
    // already stand on the operands.
    std::optional<uint16_t> lastStart;
};
