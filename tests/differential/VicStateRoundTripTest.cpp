// A VIC saved in the middle of a behaviour and loaded into a fresh chip goes on as the chip it was saved
// from, in both programs (each loads through its own loader).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "board/PLA.h"
#include "machine/StateManager.h"
#include "support/ChunkFuzz.h"
#include "tests/monitor/MonitorTestSupport.h"
#include "tests/video/VicFixture.h"
#include "video/VicBankSource.h"

namespace {

constexpr uint16_t kOldTarget = 100;
constexpr int kLine = 50;

// Raster interrupts on, the target at line 100, then line 50 written as the target in the very cycle
// the counter steps to line 50 (the chip stands before that cycle): the compare made in that cycle
// still sees line 100, so line 50 raises nothing this frame.
void writeTargetInLineStartCycle(VicRig& rig) {
    rig.vic.writeRegister(0xD01A, 0x01);
    rig.vic.writeRegister(0xD012, kOldTarget);
    rig.runTo(kLine - 2, 10);
    rig.vic.writeRegister(0xD019, 0x0F);
    rig.runTo(kLine, 0);
    rig.vic.writeRegister(0xD012, kLine);
}

// The saved chip and a fresh one loaded from its save run `cycles` on; both then save alike.
void expectSameFuture(VicRig& saved, const std::vector<uint8_t>& state, int cycles) {
    VicRig loaded(saved.vic.videoMode);
    ASSERT_TRUE(loadBytes(loaded.vic, state));
    for (int done = 0; done < cycles; done += 7) {
        saved.vic.tick(7);
        loaded.vic.tick(7);
        ASSERT_EQ(loaded.vic.interrupts.pending(), saved.vic.interrupts.pending())
            << "line " << saved.vic.rasterLine << " cycle " << saved.vic.rasterCycle;
    }
    const std::vector<uint8_t> a = saveBytes(saved.vic), b = saveBytes(loaded.vic);
    EXPECT_TRUE(a == b) << chunkfuzz::firstDifference(a, b);
}

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Where the "VICX" chunk of a chip's save starts: after the file header (8) and the "VIC0" chunk.
size_t runtimeChunkAt(const std::vector<uint8_t>& bytes) { return 16 + u32At(bytes, 12); }

// The chip's save with its "VICX" payload cut after `keep` bytes and the version set to `version`.
std::vector<uint8_t> withRuntimeChunk(std::vector<uint8_t> bytes, size_t keep, uint32_t version) {
    const size_t vicx = runtimeChunkAt(bytes);
    bytes.resize(vicx + 8 + keep);
    for (size_t i = 0; i < 4; ++i) {
        bytes[vicx + 4 + i] = uint8_t(keep >> (8 * i));
        bytes[vicx + 8 + i] = uint8_t(version >> (8 * i));
    }
    return bytes;
}

struct Write {
    int line, cycle;
    uint16_t address;
    uint8_t value;
};

// The frame's register writes: YSCROLL 7 keeps lines 99-102 from being bad lines, so the row ends and
// the sequencer idles; YSCROLL 5 in cycle 30 of line 101 makes it a bad line there, which leaves VC
// between whole rows; sprites and their expansion come on below.
const std::vector<Write> kWrites = {
    {98, 60, 0xD011, 0x1F}, {100, 12, 0xD015, 0xFF}, {101, 30, 0xD011, 0x1D},
    {102, 10, 0xD011, 0x1B}, {110, 25, 0xD017, 0xAA},
};

// Runs `cycles` cycles, making each write of the frame in its cycle.
void play(VicRig& rig, int64_t cycles) {
    for (int64_t n = 0; n < cycles; ++n) {
        for (const Write& w : kWrites)
            if (w.line == rig.vic.rasterLine && w.cycle == rig.vic.rasterCycle) rig.vic.writeRegister(w.address, w.value);
        rig.vic.tick(1);
    }
}

// Screen bytes, and eight sprites over the rows around the late one.
void prepare(VicRig& rig) {
    for (uint16_t m = 0x400; m < 0x800; ++m) rig.memory.ram[m] = uint8_t(m * 13);
    for (unsigned i = 0; i < 8; ++i) {
        rig.vic.writeRegister(0xD000 + 2 * i, uint8_t(40 + 20 * i));
        rig.vic.writeRegister(0xD001 + 2 * i, uint8_t(95 + 3 * i));
    }
}

// The bank the test selects, as CIA2's port would.
struct SwitchedBank : VicBankSource {
    uint16_t base = 0;
    uint16_t vicBankBase() const override { return base; }
};

// Sprites over a text screen, each line of them busy in its own way: sprites 0 and 1 overlap across
// the line's end (still shifting when the next line starts), sprite 2 is X-expanded into its own fetch
// window (stopped there, showing the pixel it stood on), sprites 3 and 4 are Y-expanded and shift into
// the fetch windows at the line's end (sprite 3 stays stopped in its own into the next line), sprite 5
// lies behind the characters, sprite 6 starts left of the frame, sprite 7 is a multicolour X-expanded
// one over the text. Characters and sprite rows are in RAM so that a write there matters, and bank 1
// holds other bytes for a bank switch.
struct SpriteLineRig : VicPixelRig {
    explicit SpriteLineRig(VideoMode mode) : VicPixelRig(mode) {
        memory.pla = &pla;
        vic.bankSource = &bank;
        for (uint16_t a = 0; a < 0x4000; ++a) {
            memory.ram[a] = uint8_t(a * 29 + (a >> 7));
            memory.ram[0x4000u + a] = uint8_t(a * 53 + 7);
        }
        for (size_t i = 0; i < memory.colorRam.size(); ++i) memory.colorRam[i] = uint8_t(i * 5);
        // The sprites that run over the line's end are solid, so their every pixel collides.
        for (const unsigned s : {0u, 1u, 3u, 4u}) std::fill_n(memory.ram.begin() + 0x3000 + 64 * s, 63, uint8_t(0xFF));
        const int x[8] = {0x188, 0x18C, 0x15C, 0x18A, 0x18E, 100, 0x1E8, 200};
        uint8_t high = 0;
        for (unsigned s = 0; s < 8; ++s) {
            vic.writeRegister(0xD000 + 2 * s, uint8_t(x[s]));
            if (x[s] > 0xFF) high = uint8_t(high | 1 << s);
            vic.writeRegister(0xD001 + 2 * s, uint8_t(s == 3 || s == 4 ? 98 : 100 + s % 3));
            vic.writeRegister(0xD027 + s, uint8_t(s + 1));
            memory.ram[0x07F8 + s] = uint8_t(0xC0 + s);
            memory.ram[0x47F8 + s] = uint8_t(0xC4 + s);
        }
        vic.writeRegister(0xD010, high);
        vic.writeRegister(0xD015, 0xFF);
        vic.writeRegister(0xD017, 0x18);
        vic.writeRegister(0xD01D, 0x84);
        vic.writeRegister(0xD01C, 0x90);
        vic.writeRegister(0xD01B, 0x20);
        vic.writeRegister(0xD018, 0x18); // the screen at $0400, the characters at $2000
        vic.writeRegister(0xD01A, 0x06); // both collision interrupts
    }

    PLA pla;
    SwitchedBank bank;
};

// What the processor does over the lines the sprites show: X expansion and a sprite's X change
// mid-line, a Y-expansion clear in the crunch cycle, the bank switched mid-line and back, RAM written
// under fetched and unfetched cells and sprite rows, and the collision registers read (which clears
// them) at times before, in and after the lines' look-ahead.
enum class Act { Write, Read, Bank, Ram };
struct LineAct {
    int line, cycle;
    Act act;
    uint16_t address;
    uint8_t value;
};
const std::vector<LineAct> kActs = {
    {100, 57, Act::Read, 0xD01E, 0},     {101, 9, Act::Read, 0xD01E, 0},      {101, 20, Act::Write, 0xD01D, 0x04},
    {101, 40, Act::Write, 0xD01D, 0x84}, {101, 59, Act::Read, 0xD01F, 0},     {102, 3, Act::Read, 0xD01E, 0},
    {102, 30, Act::Write, 0xD000, 0x90}, {102, 36, Act::Ram, 0x2000 + 8 * 0x55 + 5, 0xFF},
    {102, 50, Act::Ram, 0x3000 + 3 * 3, 0xF0}, {103, 14, Act::Write, 0xD017, 0x08}, {103, 16, Act::Read, 0xD01F, 0},
    {104, 30, Act::Bank, 0, 0x40},        {104, 45, Act::Read, 0xD01E, 0},     {105, 0, Act::Bank, 0, 0x00},
    {105, 56, Act::Write, 0xD017, 0x18}, {106, 12, Act::Read, 0xD01E, 0},     {106, 13, Act::Read, 0xD01F, 0},
};

// Besides, on every line the sprites show, both collision registers are read and their interrupt
// flags acknowledged in these cycles, so that each line's collisions set the latches and raise the
// interrupt anew: before and after the sprite-sprite look-ahead, mid-line, after the display event and
// in the last cycle.
constexpr int kReadCycles[] = {3, 12, 30, 58, 62};

// Runs `cycles` cycles, each act in its cycle (made as the processor makes it, in the phi2 of the
// cycle before), the values read kept.
void playSprites(SpriteLineRig& rig, int64_t cycles, std::vector<int>& reads) {
    for (int64_t n = 0; n < cycles; ++n) {
        const int line = rig.vic.rasterLine;
        if (line >= 98 && line < 150 && std::find(std::begin(kReadCycles), std::end(kReadCycles), rig.vic.rasterCycle) != std::end(kReadCycles)) {
            reads.push_back(rig.vic.readRegister(0xD01E));
            reads.push_back(rig.vic.readRegister(0xD01F));
            rig.vic.writeRegister(0xD019, 0x06);
        }
        for (const LineAct& a : kActs) {
            if (a.line != rig.vic.rasterLine || a.cycle != rig.vic.rasterCycle) continue;
            switch (a.act) {
            case Act::Write: rig.vic.writeRegister(a.address, a.value); break;
            case Act::Read: reads.push_back(rig.vic.readRegister(a.address)); break;
            case Act::Bank:
                rig.bank.base = uint16_t(a.value << 8);
                rig.vic.bankLinesChanged();
                break;
            case Act::Ram: rig.memory.dmaWrite(a.address, a.value); break;
            }
        }
        rig.vic.tick(1);
    }
}

// The frame rows of lines `from` to `to`, as drawn.
std::vector<uint32_t> drawnRows(const SpriteLineRig& rig, int from, int to) {
    const std::vector<uint32_t>& pixels = rig.io.backPixels();
    const size_t first = size_t(from - rig.vic.timing->firstDisplayLine + 32) * 384;
    const size_t last = size_t(to - rig.vic.timing->firstDisplayLine + 33) * 384;
    return {pixels.begin() + std::ptrdiff_t(first), pixels.begin() + std::ptrdiff_t(last)};
}

} // namespace

// Saved at any cycle of the lines sprites start, show and stop on, and loaded into a fresh chip (and
// the RAM the machine's own chunk would bring), the chip goes on as the one it was saved from: the
// same interrupts in every cycle, the same collisions read mid-line, the same pixels on every line it
// draws, and the same state at the end. The cuts cover the DMA checks and display event of the line
// the sprites start on, every cycle of the first line shown and of the next, which starts with sprites
// still shifting and stopped in a fetch window (the fetch windows, the look-ahead, the mid-line writes
// and reads), the line of a crunch, that of a bank switch, and the line their DMA ends.
TEST(VicStateRoundTrip, SavedMidLineWithSpritesDrawsAndCollidesAsTheOriginal) {
    struct Cuts {
        int line, firstCycle, lastCycle;
        const char* what;
    };
    const std::vector<Cuts> table = {
        {100, 50, 64, "the DMA checks and the display event"},
        {101, 0, 64, "the first line shown"},
        {102, 0, 64, "sprites over the line's end, an X write and RAM writes"},
        {103, 12, 18, "a crunch"},
        {104, 28, 64, "a bank switch"},
        {121, 12, 18, "the end of the unexpanded sprites' DMA"},
    };
    for (VideoMode mode : {VideoMode::PAL, VideoMode::NTSC}) {
        const int cyclesPerLine = VicTiming::forMode(mode).cyclesPerLine;
        for (const Cuts& cuts : table) {
            for (int cycle = cuts.firstCycle; cycle <= std::min(cuts.lastCycle, cyclesPerLine - 1); ++cycle) {
                SCOPED_TRACE(std::string(mode == VideoMode::PAL ? "PAL" : "NTSC") + ", " + cuts.what + ": saved before line " +
                             std::to_string(cuts.line) + " cycle " + std::to_string(cycle));
                SpriteLineRig saved(mode);
                std::vector<int> savedReads, loadedReads;
                playSprites(saved, int64_t(cuts.line) * cyclesPerLine + cycle, savedReads);
                SpriteLineRig loaded(mode);
                loaded.memory.ram = saved.memory.ram;
                loaded.bank.base = saved.bank.base;
                ASSERT_TRUE(loadBytes(loaded.vic, saveBytes(saved.vic)));
                const int until = cuts.line + 4;
                bool alike = true;
                while (alike && saved.vic.rasterLine != until) {
                    playSprites(saved, 1, savedReads);
                    playSprites(loaded, 1, loadedReads);
                    alike = loaded.vic.interrupts.pending() == saved.vic.interrupts.pending();
                }
                EXPECT_TRUE(alike) << "the interrupt flags differ before line " << saved.vic.rasterLine << " cycle "
                                   << saved.vic.rasterCycle;
                if (!alike) continue;
                EXPECT_EQ(loadedReads, std::vector<int>(savedReads.end() - std::ptrdiff_t(loadedReads.size()), savedReads.end()))
                    << "the collision registers read after the load";
                EXPECT_TRUE(drawnRows(loaded, cuts.line, until - 1) == drawnRows(saved, cuts.line, until - 1))
                    << "the lines drawn after the load";
                const std::vector<uint8_t> a = saveBytes(saved.vic), b = saveBytes(loaded.vic);
                EXPECT_TRUE(a == b) << chunkfuzz::firstDifference(a, b);
            }
        }
    }
}

// Saved between the target write and the compare of the same cycle, the loaded chip still holds the
// interrupt off for line 50, in PAL and NTSC.
TEST(VicStateRoundTrip, TargetWrittenInTheLineStartCycleStaysTooLateAfterALoad) {
    for (VideoMode mode : {VideoMode::PAL, VideoMode::NTSC}) {
        SCOPED_TRACE(mode == VideoMode::PAL ? "PAL" : "NTSC");
        VicRig rig(mode);
        writeTargetInLineStartCycle(rig);
        const std::vector<uint8_t> state = saveBytes(rig.vic);
        expectSameFuture(rig, state, 3 * rig.cyclesPerLine());
        EXPECT_EQ(rig.vic.interrupts.pending() & 0x01, 0) << "line 50 raised nothing in the frame of the write";
    }
}

// A "VICX" of version 6 holds no target write: it loads, and the chip compares with the target it
// loaded (as a chip with no write behind it does).
TEST(VicStateRoundTrip, RuntimeChunkBeforeTheTargetWriteComparesWithTheLoadedTarget) {
    VicRig rig;
    writeTargetInLineStartCycle(rig);
    const std::vector<uint8_t> state = saveBytes(rig.vic);
    // Labelled version 6 (and cut short), the chunk is read no further than version 6's fields: the
    // target write that follows them is not taken.
    const size_t length = u32At(state, runtimeChunkAt(state) + 4);
    VicRig older;
    ASSERT_TRUE(loadBytes(older.vic, withRuntimeChunk(state, length - 6, 6)));
    older.vic.tick(3);
    EXPECT_EQ(older.vic.interrupts.pending() & 0x81, 0x81) << "line 50 compared with the loaded target";
}

// A machine's save whose "VICX" says a version past this program's is refused whole, says why, and
// leaves the machine as it was.
TEST(VicStateRoundTrip, RuntimeChunkOfALaterVersionIsRefusedWhole) {
    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(), 0);
    StateManager& manager = *machine.parts().stateManager;
    manager.errorStream = nullptr;
    std::vector<uint8_t> later = manager.saveToBuffer();
    StateReader reader;
    reader.loadBuffer(later);
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;
    while (reader.nextChunk(header) && !header.tagIs("VICX")) reader.skipChunk(header);
    ASSERT_TRUE(header.tagIs("VICX"));
    later[size_t(header.payloadOffset)] = uint8_t(kVicChunkVersion + 1);

    machine.session->runFrame();
    const std::vector<uint8_t> before = manager.saveToBuffer();
    EXPECT_FALSE(manager.loadFromBuffer(later, "later.c64s"));
    EXPECT_NE(manager.lastError().find("VICX"), std::string::npos) << manager.lastError();
    EXPECT_NE(manager.lastError().find("later version"), std::string::npos) << manager.lastError();
    EXPECT_NE(manager.lastError().find("the machine was left as it was"), std::string::npos) << manager.lastError();
    const std::vector<uint8_t> after = manager.saveToBuffer();
    EXPECT_TRUE(after == before) << chunkfuzz::firstDifference(before, after);
}

// Saved at any cycle around a row started late (a bad line made in the middle of an idle line, which
// leaves VC between whole rows), the loaded chip goes on alike, line by line, for a frame.
TEST(VicStateRoundTrip, LoadedAnywhereAroundARowStartedLateGoesOnAlike) {
    const int frame = 312 * 63;
    for (int point = 100 * 63; point < 103 * 63; point += 5) {
        SCOPED_TRACE("saved before line " + std::to_string(point / 63) + " cycle " + std::to_string(point % 63));
        VicRig saved;
        prepare(saved);
        play(saved, frame + point);
        VicRig loaded;
        prepare(loaded);
        ASSERT_TRUE(loadBytes(loaded.vic, saveBytes(saved.vic)));
        for (int line = 0; line < 312; ++line) {
            play(saved, 63);
            play(loaded, 63);
            const std::vector<uint8_t> a = saveBytes(saved.vic), b = saveBytes(loaded.vic);
            ASSERT_TRUE(a == b) << line << " lines on: " << chunkfuzz::firstDifference(a, b);
        }
    }
}
