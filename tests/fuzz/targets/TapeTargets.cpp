// Tape images as the menu takes them: a TAP inserted while the KERNAL waits for PLAY, then played
// for two frames of pulses; a T64 whose program the menu copies in and starts, and the same file
// named on the command line, where its program waits for BASIC's start-up. And both formats read
// alone, no machine behind them, in both video standards.
#include <filesystem>

#include "board/T64.h"
#include "board/TAP.h"

#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/MachineRig.h"
#include "tests/machine/StateTestSupport.h"

namespace fuzz {

namespace {

// A machine that was told LOAD and shows "PRESS PLAY ON TAPE".
struct WaitingForPlay : SavedMachine {
    WaitingForPlay() {
        typeIntoKeyboardBuffer(*machine.parts().memory, "LOAD\r");
        runFrames(machine, 10);
        keepMoment();
    }
};

SavedMachine& waitingForPlay() {
    static WaitingForPlay machine;
    return machine;
}

SavedMachine& readyMachine() {
    static SavedMachine machine;
    return machine;
}

}  // namespace

void runTap(Input input) {
    quietStandardStreams();
    SavedMachine& rig = waitingForPlay();
    rig.begin();
    MediaManager& media = mediaOf(rig.machine);
    media.tapePath = inputFile(input, "input.tap");
    media.insertTape();
    if (!media.tapeAttached) return;
    rig.accepted();
    media.tapePlay();
    // Two frames play a few hundred pulses into the KERNAL's reader: every path of the playback.
    runFrames(rig.machine, 2);
    media.tapeRewind();
    runFrames(rig.machine, 1);
}

void runT64(Input input) {
    quietStandardStreams();
    SavedMachine& rig = readyMachine();
    const std::string path = inputFile(input, "input.t64");
    MediaManager& media = mediaOf(rig.machine);

    rig.begin();
    media.tapePath = path;
    media.loadT64();
    if (!media.tapeAttached) return;
    rig.accepted();
    runAccepted(rig.machine);

    rig.begin();
    rig.accepted();
    media.tapePath = path;
    media.tapeAttached = true;
    media.bootAttachedMedia();
    if (media.programPending) {
        media.autoloadCountdown = 0;
        media.tickAutoload();
        runAccepted(rig.machine);
    }
}

void runTapParse(Input input) {
    quietStandardStreams();
    // One tape per standard for every input: a load replaces all the last one set, and keeps the
    // buffers it grew.
    static TAP tapes[2];
    for (VideoMode standard : {VideoMode::PAL, VideoMode::NTSC}) {
        TAP& tape = tapes[standard == VideoMode::PAL ? 0 : 1];
        if (!tape.loadBytes(input, standard)) continue;
        // Accepted: a tape of pulses whose countdown starts at the first, each one as long as the
        // playback will count it, none of them empty (an empty one would stop the tape's clock).
        if (tape.pulseCount() == 0 || tape.remainingCycles() != tape.pulses().front().cycles)
            fault("an accepted tape starts nowhere");
        if (tape.version() > 2) fault("a tape version past 2 was taken");
        for (const TapePulse& pulse : tape.pulses()) {
            if (pulse.cycles == 0) fault("an accepted tape holds an empty pulse");
        }
        for (uint64_t n = 0; n < tape.pulseCount() && n < 64; ++n) {
            if (tape.pulseLength(n) != tape.pulses()[n].cycles) fault("a pulse plays other than it reads");
        }
        if (tape.pulseLength(tape.pulseCount()) != 0) fault("the tape plays past its end");
        tape.rewind();
        for (int cycle = 0; cycle < 256; ++cycle) tape.tick();
    }
}

void runT64Parse(Input input) {
    quietStandardStreams();
    static T64 archive;
    if (!archive.loadBytes(input)) {
        if (archive.hasEntry()) fault("a refused archive kept an entry");
        return;
    }
    // Accepted: the program it chose lies inside the file and fits the address space, and its end
    // address is where its bytes end.
    if (!archive.hasEntry()) return;
    const uint64_t end = uint64_t(archive.dataOffset()) + archive.programLength();
    if (end > input.size()) fault("the chosen program runs past the end of the file");
    if (archive.programLength() > 65536) fault("the chosen program is larger than the address space");
    if (uint16_t(archive.startAddress() + archive.programLength()) != archive.endAddress())
        fault("the end address is not where the program's bytes end");
    if (archive.entryData().size() != input.size() - archive.dataOffset()) fault("the entry's data is not the file's rest");
}

void seedTap(const std::string& folder) {
    const auto withSize = [](Bytes tape) {
        const uint32_t size = uint32_t(tape.size() - TAP::kHeaderSize);
        for (int i = 0; i < 4; ++i) tape[16 + size_t(i)] = uint8_t(size >> (8 * i));
        return tape;
    };
    // The test tapes' first 4 KB (the most tools/fuzz.sh lets an input grow to: their leader, more
    // frames of it than an input plays), the data size made to fit.
    for (const char* name : {"testtape-c64-pal-normal.tap", "testtape-c64-pal-turbo.tap"}) {
        Bytes tape = readBytes(TestData::path("media/") + name);
        if (tape.size() > 4096) tape.resize(4096);
        if (tape.size() > TAP::kHeaderSize) writeBytes(folder + "/" + name, withSize(std::move(tape)));
    }
    // Short tapes of every version, machine and standard: short, medium and long pulses, a long
    // value in each version's form, and a half-wave pair.
    for (const char* signature : {"C64-TAPE-RAW", "C16-TAPE-RAW"}) {
        for (uint8_t version = 0; version <= 2; ++version) {
            for (uint8_t standard = 0; standard <= 1; ++standard) {
                Bytes tape(TAP::kHeaderSize, 0);
                std::copy(signature, signature + 12, tape.begin());
                tape[12] = version;
                tape[13] = signature[1] == '1' ? 2 : 0;
                tape[14] = standard;
                for (int i = 0; i < 64; ++i) tape.push_back(uint8_t(0x30 + (i % 3) * 0x13));
                for (uint8_t byte : {0x00, 0x40, 0x42, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x56, 0x2F})
                    tape.push_back(byte);
                writeBytes(folder + "/" + signature[1] + "v" + std::to_string(version) + "s" +
                               std::to_string(standard) + ".tap",
                           withSize(std::move(tape)));
            }
        }
    }
}

namespace {

void putLittle(Bytes& bytes, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// A T64 archive of the given programs (load address first), `slots` directory entries long.
Bytes t64Archive(const std::string& signature, uint16_t version, uint16_t slots, const std::vector<Bytes>& programs) {
    Bytes archive(0x40 + 32 * size_t(slots), 0);
    for (size_t i = 0; i < signature.size() && i < 32; ++i) archive[i] = uint8_t(signature[i]);
    putLittle(archive, 0x20, version, 2);
    putLittle(archive, 0x22, slots, 2);
    putLittle(archive, 0x24, uint32_t(programs.size()), 2);
    for (size_t i = 0; i < 24; ++i) archive[0x28 + i] = uint8_t(i < 5 ? "FUZZY"[i] : ' ');
    for (size_t index = 0; index < programs.size() && index < slots; ++index) {
        const Bytes& program = programs[index];
        const size_t entry = 0x40 + 32 * index;
        const uint16_t load = uint16_t(program[0] | program[1] << 8);
        archive[entry] = 1;
        archive[entry + 1] = 0x82;
        putLittle(archive, entry + 2, load, 2);
        putLittle(archive, entry + 4, uint32_t(load + program.size() - 2), 2);
        putLittle(archive, entry + 8, uint32_t(archive.size()), 4);
        for (size_t i = 0; i < 16; ++i) archive[entry + 16 + i] = uint8_t(i < 4 ? "PROG"[i] : ' ');
        archive.insert(archive.end(), program.begin() + 2, program.end());
    }
    return archive;
}

}  // namespace

void seedT64(const std::string& folder) {
    // 10 PRINT "HI": 20 GOTO 10, at $0801; and a short machine-code loop at $C000.
    const Bytes basic = {0x01, 0x08, 0x0D, 0x08, 0x0A, 0x00, 0x99, 0x20, 0x22, 0x48, 0x49,
                         0x22, 0x00, 0x15, 0x08, 0x14, 0x00, 0x89, 0x20, 0x31, 0x30, 0x00, 0x00, 0x00};
    const Bytes code = {0x00, 0xC0, 0xEE, 0x20, 0xD0, 0x4C, 0x00, 0xC0};
    writeBytes(folder + "/basic.t64", t64Archive("C64S tape image file", 0x0101, 30, {basic}));
    writeBytes(folder + "/two.t64", t64Archive("C64 tape image file", 0x0100, 4, {code, basic}));
    writeBytes(folder + "/short.t64", t64Archive("C64S tape file", 0x0200, 1, {code}));
}

}  // namespace fuzz
