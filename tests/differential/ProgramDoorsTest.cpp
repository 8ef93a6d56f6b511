// One rule per door for programs, in both programs. A program enters by the menu's Load Program
// (with the cartridge kept or not), the menu's Load T64, --program, --tape, or as the program image
// a save state holds waiting: through every door the same file lands at the same addresses with
// the same bytes and nothing else, and RUN is typed only for a BASIC program at $0801, never over an
// older BASIC program the user did not load. What one door refuses every door refuses in the same
// words, memory untouched; a state is refused when it is loaded, naming its field.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/ProgramPlacement.h"
#include "frontend/UIBridge.h"
#include "machine/MachineTestSupport.h"
#include "machine/MediaManager.h"
#include "machine/ProgramTestSupport.h"
#include "machine/StateManager.h"
#include "machine/StateTestSupport.h"
#include "tests/diagnostics/ScratchDir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using program_images::asP00;
using program_images::asT64;
using program_images::demoPrg;

enum class Door { LoadProgram, LoadProgramWithCartridge, MenuT64, CommandLineProgram, CommandLineTape, SavedState };

const char* nameOf(Door door) {
    switch (door) {
    case Door::LoadProgram: return "menu Load Program";
    case Door::LoadProgramWithCartridge: return "menu Load Program with Cartridge";
    case Door::MenuT64: return "menu Load T64";
    case Door::CommandLineProgram: return "--program";
    case Door::CommandLineTape: return "--tape";
    default: return "a state's waiting program";
    }
}

bool takesT64(Door door) { return door == Door::MenuT64 || door == Door::CommandLineTape; }

std::vector<Door> doors() {
    std::vector<Door> list{Door::LoadProgram};
#ifndef BRINVALE_EARLY
    list.push_back(Door::LoadProgramWithCartridge);
#endif
    list.insert(list.end(), {Door::MenuT64, Door::CommandLineProgram, Door::CommandLineTape, Door::SavedState});
    return list;
}

// A file and what every door makes of it: refused in these words, or placed at `address` (RUN typed
// or not). `t64` is the same program as a T64 archive, for the doors that take one.
struct Image {
    std::string name;
    Bytes file;  // empty: no program file holds this program (the T64's doors only)
    std::optional<Bytes> t64;
    std::string refusal;  // empty: accepted
    uint16_t address = 0;
    Bytes placed;
    bool run = false;
};

Bytes prgOf(uint16_t start, size_t length, uint8_t seed) {
    Bytes prg{uint8_t(start), uint8_t(start >> 8)};
    for (size_t i = 0; i < length; ++i) prg.push_back(uint8_t(seed ^ (i * 7)));
    return prg;
}

Image accepted(std::string name, const Bytes& prg, std::optional<Bytes> t64) {
    const uint16_t address = uint16_t(prg[0] | prg[1] << 8);
    return {std::move(name), prg, std::move(t64), "", address, Bytes(prg.begin() + 2, prg.end()),
            address == MediaManager::kBasicStart};
}

Image refused(std::string name, Bytes file, std::optional<Bytes> t64, std::string why) {
    return {std::move(name), std::move(file), std::move(t64), std::move(why), 0, {}, false};
}

std::vector<Image> images() {
    std::vector<Image> list;
    Bytes shortP00(18, 0);
    std::copy_n("C64File", 7, shortP00.begin());
    list.push_back(refused("a P00 of 18 bytes, no program", shortP00, std::nullopt, MediaManager::kTooSmall));
    const Bytes c000{0x00, 0xC0, 0xA9, 0x02, 0x8D, 0x20, 0xD0, 0x60};
    list.push_back(accepted("machine code at $C000", c000, asT64(c000)));
    // A T64 writes the end $10000 as $0000; the padding after the program is not the program's.
    const Bytes top = prgOf(0xE000, 0x2000, 0x5C);
    Bytes padded = asT64(top);
    padded.insert(padded.end(), {0xEE, 0xEE});
    list.push_back(accepted("$E000-$FFFF with two bytes of padding", top, padded));
    const Bytes wraps = prgOf(0xFFF8, 16, 0x3A);
    list.push_back(refused("$FFF8 + 16 bytes", wraps, asT64(wraps), ProgramPlacement::kTooLarge));
    list.push_back(accepted("BASIC at $0801", demoPrg(), asT64(demoPrg())));
    // A T64's program at $3643 whose bytes go on "4File": its load address and first bytes spell a
    // P00's signature. As a file of its own it would be a P00; in a T64 it is the archive's program.
    Bytes looksP00 = prgOf(0x3643, 40, 0x11);
    std::copy_n("4File", 5, looksP00.begin() + 2);
    Image archived = accepted("a T64's program at $3643 beginning \"4File\"", looksP00, asT64(looksP00));
    archived.file.clear();
    list.push_back(archived);
    // Every length up to a P00's first program byte, with the signature (or as much of it as fits)
    // and without: the signature decides, whatever the length.
    const Bytes plain = prgOf(0x3000, 27, 0xA0);
    const Bytes p00 = asP00(prgOf(0x3000, 1, 0xB0));
    for (size_t length = 0; length <= p00.size(); ++length) {
        const std::string size = std::to_string(length) + " bytes";
        const Bytes cut(plain.begin(), plain.begin() + long(std::min(length, plain.size())));
        if (length < 3)
            list.push_back(refused(size + ", no signature", cut, std::nullopt, MediaManager::kTooSmall));
        else if (length <= plain.size())
            list.push_back(accepted(size + ", no signature", cut, std::nullopt));
        if (length == 0) continue;
        const Bytes signedCut(p00.begin(), p00.begin() + long(length));
        if (length < p00.size()) {
            list.push_back(refused(size + ", signature", signedCut, std::nullopt, MediaManager::kTooSmall));
        } else {
            Image image = accepted(size + ", signature", Bytes(p00.begin() + 26, p00.end()), std::nullopt);
            image.file = signedCut;
            list.push_back(image);
        }
    }
    return list;
}

// An older BASIC program the user has in memory, with BASIC's pointers at its end: 10 POKE53280,5.
// Typing RUN over a program that was not loaded would start this one.
void putOlderBasicProgram(Memory& memory) {
    Bytes prg = demoPrg();
    prg[prg.size() - 4] = '5';
    for (size_t i = 2; i < prg.size(); ++i) memory.ram[0x0801 + i - 2] = prg[i];
    const Bytes pointers{0x01, 0x08, 0x10, 0x08, 0x10, 0x08, 0x10, 0x08};
    std::copy(pointers.begin(), pointers.end(), memory.ram.begin() + 0x2B);
    memory.ram[0xC6] = 0;
}

// RAM as the rule leaves it: the program's bytes, and for a BASIC program at $0801 the pointers at
// its end (one past its zero link) and RUN + Return in the keyboard buffer.
Bytes expectedRam(const Bytes& before, const Image& image) {
    Bytes ram = before;
    if (!image.refusal.empty()) return ram;
    std::copy(image.placed.begin(), image.placed.end(), ram.begin() + image.address);
    if (image.run) {
        const uint16_t end = uint16_t(image.address + image.placed.size());
        const Bytes pointers{0x01, 0x08, uint8_t(end), uint8_t(end >> 8), uint8_t(end), uint8_t(end >> 8),
                             uint8_t(end), uint8_t(end >> 8)};
        std::copy(pointers.begin(), pointers.end(), ram.begin() + 0x2B);
        ram[0xC6] = 4;
        const Bytes run{0x52, 0x55, 0x4E, 0x0D};
        std::copy(run.begin(), run.end(), ram.begin() + 0x0277);
    }
    return ram;
}

// What a door did with a file: what it said, RAM just before the program could land (the older
// BASIC program in), and RAM once the count-down has run out.
struct Taken {
    std::string said;
    Bytes before;
    Bytes after;
    std::string changedChunks;  // by a state door's refusal: the chunks of the machine it changed
};

void post(BootedMachine& machine, UiActionKind kind, const std::string& path) {
    UiAction action = UiAction::of(kind);
    action.path = path;
    machine.parts().emulatorUI->postAction(action);
    machine.pass();
}

// The machine held by the user's pause: only a door may change its memory. The passes that take
// a program that was accepted into memory, and a little more, cost nothing then.
void pause(BootedMachine& machine) {
    machine.parts().uiBridge->setUserPause(true);
    machine.pass();
}

void runPastTheCountDown(BootedMachine& machine) {
    for (int pass = 0; pass <= MediaManager::kAutoloadPasses + 5; ++pass) machine.pass();
}

// The menu's doors share one machine at READY; the command line's are built with the file named.
class Doors {
public:
    Taken take(Door door, const Bytes& bytes, const std::string& path) {
        if (door != Door::SavedState) writeWholeFile(path, std::string(bytes.begin(), bytes.end()));
        switch (door) {
        case Door::LoadProgram: return throughMenu(UiActionKind::LoadProgram, path);
#ifndef BRINVALE_EARLY
        case Door::LoadProgramWithCartridge: return throughMenu(UiActionKind::LoadProgramWithCartridge, path);
#endif
        case Door::MenuT64: return throughMenu(UiActionKind::LoadT64, path);
        case Door::SavedState: return throughState(bytes);
        default: return atStart(door == Door::CommandLineTape, path);
        }
    }

private:
    BootedMachine& menuMachine() {
        if (!menu) {
            menu = std::make_unique<BootedMachine>("PAL");
            EXPECT_GT(menu->bootToReady(), 0);
            pause(*menu);
        }
        return *menu;
    }

    // The older BASIC program goes in and RAM is noted: from here on only the door may change it.
    static void holdOlderProgram(BootedMachine& machine, Taken& taken) {
        putOlderBasicProgram(*machine.parts().memory);
        taken.before = machine.parts().memory->ram;
    }

    // The count-down runs out; what was printed since the capture began joins what the door said.
    static void runOut(BootedMachine& machine, Taken& taken) {
        runPastTheCountDown(machine);
        taken.said += testing::internal::GetCapturedStderr();
        taken.after = machine.parts().memory->ram;
    }

    Taken throughMenu(UiActionKind kind, const std::string& path) {
        BootedMachine& machine = menuMachine();
        Taken taken;
        testing::internal::CaptureStderr();
        // A T64 goes into the running machine at once; a program file resets it and waits.
        if (kind == UiActionKind::LoadT64) holdOlderProgram(machine, taken);
        post(machine, kind, path);
        if (kind != UiActionKind::LoadT64) holdOlderProgram(machine, taken);
        runOut(machine, taken);
        return taken;
    }

    static Taken atStart(bool tape, const std::string& path) {
        Taken taken;
        testing::internal::CaptureStderr();
        BootedMachine machine("PAL", [&](Computer& computer) {
            MediaManager& media = *computer.components.mediaManager;
            (tape ? media.tapeAttached : media.programPending) = true;
            (tape ? media.tapePath : media.programPath) = path;
        });
        pause(machine);
        holdOlderProgram(machine, taken);
        runOut(machine, taken);
        return taken;
    }

    // The image waits in a state saved three passes before its count-down ends.
    Taken throughState(const Bytes& bytes) {
        if (!source) source = std::make_unique<BootedMachine>("PAL");
        if (!target) {
            target = std::make_unique<BootedMachine>("PAL");
            EXPECT_GT(target->bootToReady(), 0);
        }
        MediaManager& saved = *source->parts().mediaManager;
        saved.programImage = bytes;
        saved.programPath = "saved.prg";
        saved.programPending = true;
        saved.programInjected = false;
        saved.autoloadCountdown = 3;
        const Bytes state = stateManagerOf(*source->computer).saveToBuffer();
        StateManager& states = stateManagerOf(*target->computer);
        pause(*target);
        Taken taken;
        const Bytes machineBefore = states.saveToBuffer();
        if (!states.loadFromBuffer(state)) {
            taken.said = states.lastError();
            taken.changedChunks = differingChunks(states.saveToBuffer(), machineBefore);
        }
        pause(*target);
        holdOlderProgram(*target, taken);
        testing::internal::CaptureStderr();
        runOut(*target, taken);
        return taken;
    }

    std::unique_ptr<BootedMachine> menu, source, target;
};

std::string withoutErrorPrefix(std::string text) { return text.rfind("Error: ", 0) == 0 ? text.substr(7) : text; }

TEST(ProgramDoors, EveryDoorPlacesStartsOrRefusesAFileAlike) {
    ScratchDir dir;
    const std::vector<Image> table = images();
    for (const Door door : doors()) {
        Doors doorway;
        int file = 0;
        for (const Image& image : table) {
            if (takesT64(door) ? !image.t64 : image.file.empty() && image.refusal.empty()) continue;
            SCOPED_TRACE(std::string(nameOf(door)) + ": " + image.name);
            const std::string path =
                dir.file("file" + std::to_string(file++) + (takesT64(door) ? ".t64" : ".prg"));
            const Bytes& bytes = takesT64(door) ? *image.t64 : image.file;
            const Taken taken = doorway.take(door, bytes, path);
            if (image.refusal.empty()) {
                EXPECT_EQ(taken.said.find("Error"), std::string::npos) << taken.said;
            } else if (door == Door::SavedState) {
                // Refused as the state is loaded, naming the record's field, the machine as it was.
                EXPECT_NE(taken.said.find("MED0 chunk"), std::string::npos) << taken.said;
                EXPECT_NE(taken.said.find("its field program image is refused: " + withoutErrorPrefix(image.refusal)),
                          std::string::npos)
                    << taken.said;
                EXPECT_NE(taken.said.find("the machine was left as it was"), std::string::npos) << taken.said;
                EXPECT_EQ(taken.changedChunks, "");
            } else {
                EXPECT_NE(taken.said.find(image.refusal + " (" + path + ")"), std::string::npos) << taken.said;
            }
            const Bytes expected = expectedRam(taken.before, image);
            for (size_t address = 0; address < expected.size(); ++address) {
                if (taken.after[address] == expected[address]) continue;
                ADD_FAILURE() << "RAM differs first at $" << std::hex << address << ": "
                              << unsigned(taken.after[address]) << " for " << unsigned(expected[address])
                              << (image.run ? " (RUN expected)" : " (no RUN expected)");
                break;
            }
        }
    }
}

}  // namespace
