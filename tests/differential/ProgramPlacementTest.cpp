// One placement rule for every road by which a program enters memory, in both programs: what does
// not fit below $10000 is refused with the same words, printed once, and memory is left as it was;
// nothing wraps into the processor port, zero page and the stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "board/Cassette.h"
#include "board/ProgramPlacement.h"
#include "frontend/UIBridge.h"
#include "machine/MachineTestSupport.h"
#include "machine/MediaManager.h"
#include "machine/ProgramTestSupport.h"
#include "machine/StateManager.h"
#include "machine/StateTestSupport.h"
#include "tests/diagnostics/ScratchDir.h"

namespace {

using program_images::asP00;
using program_images::asT64;

enum class Container { PRG, P00, T64 };

// A program of `length` bytes at `start`, as a PRG (load address first).
std::vector<uint8_t> prgOf(uint16_t start, size_t length) {
    std::vector<uint8_t> prg{uint8_t(start), uint8_t(start >> 8)};
    for (size_t i = 0; i < length; ++i) prg.push_back(uint8_t(0xA5 ^ i));
    return prg;
}

std::vector<uint8_t> fileOf(Container container, const std::vector<uint8_t>& prg) {
    switch (container) {
    case Container::P00: return asP00(prg);
    case Container::T64: return asT64(prg);
    default: return prg;
    }
}

const char* extensionOf(Container container) {
    return container == Container::PRG ? ".prg" : container == Container::P00 ? ".p00" : ".t64";
}

struct Hostile {
    const char* name;
    uint16_t start;
    size_t length;
};

// $FF00 + 768 and $FFF0 + 32 would wrap into $0000; a program of no bytes has nothing to place; 65536
// bytes fit only from $0000 (FitsExactlyFromZero below).
const Hostile kHostile[] = {
    {"$FF00+768", 0xFF00, 768},
    {"$FFF0+32", 0xFFF0, 32},
    {"$0801+0", 0x0801, 0},
    {"$0001+65536", 0x0001, 65536},
};

// What refuses each hostile program: the placement rule, or its container as holding no program.
std::string refusalOf(Container container, const Hostile& hostile) {
    if (hostile.length != 0) return ProgramPlacement::kTooLarge;
    return container == Container::T64 ? "Error: No valid file entry in T64!" : MediaManager::kTooSmall;
}

struct Road {
    const char* name;
    std::vector<Container> containers;
    // Takes the file at `path` into the machine the road's own way; what it printed.
    std::function<std::string(BootedMachine&, const std::string&)> load;
    bool atStart = false;  // the road is the command line: the machine is built with the file named
};

void post(BootedMachine& machine, UiActionKind kind, const std::string& path) {
    UiAction action = UiAction::of(kind);
    action.path = path;
    machine.parts().emulatorUI->postAction(action);
    machine.pass();
}

std::vector<Road> roads() {
    std::vector<Road> list;
    list.push_back({"menu Load Program", {Container::PRG, Container::P00},
                    [](BootedMachine& m, const std::string& path) { post(m, UiActionKind::LoadProgram, path); return ""; }});
#ifndef BRINVALE_EARLY
    list.push_back({"menu Load Program with Cartridge", {Container::PRG, Container::P00},
                    [](BootedMachine& m, const std::string& path) {
                        post(m, UiActionKind::LoadProgramWithCartridge, path);
                        return "";
                    }});
#endif
    list.push_back({"menu Load T64", {Container::T64},
                    [](BootedMachine& m, const std::string& path) { post(m, UiActionKind::LoadT64, path); return ""; }});
    list.push_back({"--program", {Container::PRG, Container::P00}, {}, true});
    list.push_back({"--tape", {Container::T64}, {}, true});
    return list;
}

// The machine on the free ROMs at READY, held by the user's pause so that only a load may change its
// memory; with `named` a file on the command line (--program, or --tape for a T64).
std::unique_ptr<BootedMachine> machineFor(const Road& road, const std::string& named, std::string& printed) {
    testing::internal::CaptureStderr();
    auto machine = std::make_unique<BootedMachine>("PAL", [&](Computer& computer) {
        if (!road.atStart) return;
        MediaManager& media = *computer.components.mediaManager;
        const bool tape = MediaManager::lowerExtension(named) == ".t64";
        (tape ? media.tapeAttached : media.programPending) = true;
        (tape ? media.tapePath : media.programPath) = named;
    });
    printed = testing::internal::GetCapturedStderr();
    if (!road.atStart) EXPECT_GT(machine->bootToReady(), 0);
    machine->parts().uiBridge->setUserPause(true);
    machine->pass();
    return machine;
}

// The passes that take a program that was accepted into memory, and a little more.
void runPastTheCountDown(BootedMachine& machine) {
    for (int pass = 0; pass <= MediaManager::kAutoloadPasses + 5; ++pass) machine.pass();
}

// Takes the file at `path` on the road (the command line took it when the machine was built) and runs
// past the count-down; `printed` gains what either step printed.
void loadAndRun(const Road& road, BootedMachine& machine, const std::string& path, std::string& printed) {
    if (!road.atStart) {
        testing::internal::CaptureStderr();
        road.load(machine, path);
        printed = testing::internal::GetCapturedStderr();
    }
    testing::internal::CaptureStderr();
    runPastTheCountDown(machine);
    printed += testing::internal::GetCapturedStderr();
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A short tape of pulses, the one a menu road's deck holds before the refused file comes.
std::vector<uint8_t> heldTap() {
    std::vector<uint8_t> tap{'C', '6', '4', '-', 'T', 'A', 'P', 'E', '-', 'R', 'A', 'W', 1, 0, 0, 0, 3, 0, 0, 0};
    tap.insert(tap.end(), {0x30, 0x30, 0x30});
    return tap;
}

// What the datasette holds and what the media record says of it.
struct Deck {
    const TapeImage* image = nullptr;
    bool attached = false;
    std::string path;

    static Deck of(BootedMachine& machine) {
        const MediaManager& media = *machine.parts().mediaManager;
        return {machine.parts().cassette->tapeImage.get(), media.tapeAttached, media.tapePath};
    }
    bool operator==(const Deck&) const = default;
};

void expectRefusedOnce(const std::string& printed, const std::string& refusal, const std::string& path) {
    EXPECT_EQ(occurrences(printed, path), 1u) << printed;
    const size_t line = printed.find(refusal);
    ASSERT_NE(line, std::string::npos) << printed;
    const std::string named = " (" + path + ")\n";
    EXPECT_EQ(printed.compare(printed.find('\n', line) + 1 - named.size(), named.size(), named), 0) << printed;
}

TEST(ProgramPlacement, HostileProgramsAreRefusedOnEveryRoadWithMemoryUntouched) {
    ScratchDir dir;
    for (const Road& road : roads()) {
        for (const Container container : road.containers) {
            for (const Hostile& hostile : kHostile) {
                const std::string path = dir.file(std::string(road.atStart ? "start-" : "menu-") +
                                                  std::to_string(hostile.start) + "-" + std::to_string(hostile.length) +
                                                  extensionOf(container));
                SCOPED_TRACE(std::string(road.name) + ": " + hostile.name + extensionOf(container));
                const std::vector<uint8_t> bytes = fileOf(container, prgOf(hostile.start, hostile.length));
                writeWholeFile(path, std::string(bytes.begin(), bytes.end()));
                std::string printed;
                std::unique_ptr<BootedMachine> machine = machineFor(road, path, printed);
                // On the menu's roads the deck holds a tape already; on the command line it is empty.
                if (!road.atStart) {
                    const std::string held = dir.file("held.tap");
                    const std::vector<uint8_t> tap = heldTap();
                    writeWholeFile(held, std::string(tap.begin(), tap.end()));
                    post(*machine, UiActionKind::InsertTap, held);
                    ASSERT_TRUE(machine->parts().mediaManager->tapeAttached);
                }
                const Deck deck = road.atStart ? Deck{} : Deck::of(*machine);
                Memory& memory = *machine->parts().memory;
                const std::vector<uint8_t> before = memory.ram;
                loadAndRun(road, *machine, path, printed);
                expectRefusedOnce(printed, refusalOf(container, hostile), path);
                EXPECT_FALSE(machine->parts().mediaManager->programPending);
                EXPECT_TRUE(memory.ram == before) << "the refused program changed memory";
                EXPECT_TRUE(Deck::of(*machine) == deck) << "the refused file changed the datasette or its record (now '"
                                                        << machine->parts().mediaManager->tapePath << "')";
            }
        }
    }
}

// A save state carries a program image waiting for its count-down; a damaged or hand-made one is
// held to the same rule when the state is loaded: the state is refused naming its field, the machine
// left as it was, and nothing is written when the count-down would have ended.
TEST(ProgramPlacement, HostileImageOfASaveStateIsRefusedWhenTheStateIsLoaded) {
    BootedMachine source("PAL");
    BootedMachine target("PAL");
    ASSERT_GT(target.bootToReady(), 0);
    target.parts().uiBridge->setUserPause(true);
    target.pass();
    for (const Container container : {Container::PRG, Container::P00}) {
        for (const Hostile& hostile : kHostile) {
            SCOPED_TRACE(std::string(hostile.name) + extensionOf(container));
            MediaManager& saved = *source.parts().mediaManager;
            saved.programImage = fileOf(container, prgOf(hostile.start, hostile.length));
            saved.programPath = std::string("saved") + extensionOf(container);
            saved.programPending = true;
            saved.autoloadCountdown = 3;
            const std::vector<uint8_t> state = stateManagerOf(*source.computer).saveToBuffer();

            StateManager& states = stateManagerOf(*target.computer);
            const std::vector<uint8_t> before = states.saveToBuffer();
            EXPECT_FALSE(states.loadFromBuffer(state));
            const std::string refusal = refusalOf(container, hostile);
            EXPECT_NE(states.lastError().find("its field program image is refused: " + refusal.substr(7)),
                      std::string::npos)
                << states.lastError();
            EXPECT_EQ(differingChunks(states.saveToBuffer(), before), "");
            testing::internal::CaptureStderr();
            runPastTheCountDown(target);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(differingChunks(states.saveToBuffer(), before), "");
        }
    }
}

// The bound itself: 65536 bytes from $0000 fill memory exactly and are taken, on every road.
TEST(ProgramPlacement, SixtyFourKilobytesFromZeroFitExactly) {
    ScratchDir dir;
    const std::vector<uint8_t> prg = prgOf(0x0000, 65536);
    for (const Road& road : roads()) {
        for (const Container container : road.containers) {
            SCOPED_TRACE(std::string(road.name) + extensionOf(container));
            const std::string path =
                dir.file(std::string(road.atStart ? "start-full" : "menu-full") + extensionOf(container));
            const std::vector<uint8_t> bytes = fileOf(container, prg);
            writeWholeFile(path, std::string(bytes.begin(), bytes.end()));
            std::string printed;
            std::unique_ptr<BootedMachine> machine = machineFor(road, path, printed);
            loadAndRun(road, *machine, path, printed);
            EXPECT_EQ(printed.find(path), std::string::npos) << printed;
            // Between the keyboard buffer the T64 road fills with RUN and the I/O area: where every road
            // writes plain RAM.
            const Memory& memory = *machine->parts().memory;
            EXPECT_TRUE(std::equal(memory.ram.begin() + 0x0300, memory.ram.begin() + 0xD000, prg.begin() + 2 + 0x0300));
            EXPECT_EQ(memory.ram[0xFFFF], prg.back());
        }
    }
}

}  // namespace
