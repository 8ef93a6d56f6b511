// The early CIA pair's save-state chunks: "CIA1" 25, "CI1X" 37, "CIA2" 25 and "CI2X" 56 bytes, read
// back from a real save of the early program; loads that restore, refuse whole and normalise.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "board/Cassette.h"
#include "board/Memory.h"
#include "cpu/CPU.h"
#include "cpu/IRQLine.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/IECBUS.h"
#include "support/ChunkFuzz.h"
#include "tests/machine/StateTestSupport.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Chip level

struct Cia1Rig {
    Cia1Rig() {
        cia.memory = &memory;
        cia.irqLine = &irq;
        cia.reset();
        cia.setVideoMode(VideoMode::PAL);
        program(cia, 0xDC00);
    }
    static void program(CIA1& chip, uint16_t base) {
        // The list is in order. Registers 4 and 6 are the low latch bytes, so timer A gets 0x30
        // and timer B 7 before either starts. Writing 0x80 to 15 sends the next clock writes (11
        // and 8) to the alarm, and 0x41 then ends that and starts timer B counting timer A's
        // underflows. 0x51 in 14 starts timer A with a force load, in serial output mode, before
        // the serial byte is written to 12.
        for (auto [reg, value] : std::vector<std::pair<int, uint8_t>>{
                 {4, 0x30}, {6, 0x07}, {13, 0x83}, {15, 0x80}, {11, 0x01}, {8, 0x05}, {15, 0x41}, {14, 0x51}, {12, 0xA5}}) {
            chip.writeRegister(static_cast<uint16_t>(base + reg), value);
        }
        // A latch of 0x30 (48) runs out every 49 cycles, so 700 cycles hold 14 underflows of timer
        // A. Timer B, with a latch of 7, runs out at the eighth, at cycle 392. The saved chip
        // therefore has counters in mid-period and flags pending.
        chip.tick(700);
    }
    void save(StateWriter& w) const { cia.saveState(w); }
    bool load(const ChunkHeader& h, StateReader& r) { return cia.loadState(h, r); }
    void exercise() {
        // Short steps of 1 to 7 cycles, 1197 in total, come before one very long step, so a loaded
        // state is run through both kinds of stepping. The reads between them are not neutral:
        // reading register 13 clears the interrupt flags.
        for (int i = 0; i < 300; ++i) cia.tick(i % 7 + 1);
        for (uint16_t reg = 0; reg < 16; ++reg) (void)cia.readRegister(uint16_t(0xDC00 + reg));
        cia.tick(200000);
    }
    Memory memory;
    IRQLine irq;
    CIA1 cia;
};

struct Cia2Rig {
    Cia2Rig() {
        // Bus and chip point at each other, and both links are in place before either is reset and
        // before the port writes below. The rig holds pointers into itself, so it must not be
        // copied or moved.
        bus.cia2 = &cia;
        cia.iecBus = &bus;
        cia.cpu = &cpu;
        bus.reset();
        cia.reset();
        cia.setVideoMode(VideoMode::PAL);
        // The same timer and alarm set-up as the first chip, without the serial byte. The
        // direction register (2) is written before the port (0): 0x3F makes bits 0 to 5 outputs,
        // so 0x08 in the port then drives bit 3, the ATN output.
        for (auto [reg, value] : std::vector<std::pair<int, uint8_t>>{
                 {4, 0x30}, {6, 0x07}, {13, 0x83}, {15, 0x80}, {11, 0x01}, {8, 0x05}, {15, 0x41}, {14, 0x51}, {2, 0x3F},
                 {0, 0x08}}) {
            cia.writeRegister(static_cast<uint16_t>(0xDD00 + reg), value);
        }
        cia.tick(700);
    }
    void save(StateWriter& w) const { cia.saveState(w); }
    bool load(const ChunkHeader& h, StateReader& r) { return cia.loadState(h, r); }
    void exercise() {
        for (int i = 0; i < 300; ++i) cia.tick(i % 7 + 1);
        for (uint16_t reg = 0; reg < 16; ++reg) (void)cia.readRegister(uint16_t(0xDD00 + reg));
        cia.tick(200000);
    }
    IECBUS bus;
    CPU cpu;
    CIA2 cia;
};

TEST(EarlyCiaState, DamagedChunksAreRefusedWithoutChangeOrRun) {
    chunkfuzz::fuzz<Cia1Rig>("CIA1", 300, 0xE1A1);
    chunkfuzz::fuzz<Cia1Rig>("CI1X", 400, 0xE1A2);
    chunkfuzz::fuzz<Cia2Rig>("CIA2", 300, 0xE2A1);
    chunkfuzz::fuzz<Cia2Rig>("CI2X", 400, 0xE2A2);
}

// Replaces bytes of one chunk of a rig's save (or cuts or extends it) and loads that chunk alone.
template <class Rig>
bool loadEdited(Rig& target, const Rig& source, const std::string& tag, size_t offset, std::vector<uint8_t> bytes,
                int resize = -1) {
    // The source's whole save is split and written again with only the tagged chunk changed. The
    // target then loads that one chunk, and the others are passed over, so whatever changes in the
    // target comes from the edited chunk.
    std::vector<chunkfuzz::Chunk> chunks = chunkfuzz::splitChunks(chunkfuzz::saveBytes(source));
    StateWriter writer(1);
    writer.beginFile();
    for (chunkfuzz::Chunk& chunk : chunks) {
        if (chunk.tag == tag) {
            // The bytes are patched before the resize, and without a bounds check, so offset plus
            // length must fit the original payload. A larger size pads with zeros, a smaller one
            // cuts the end, and -1 keeps the length.
            for (size_t i = 0; i < bytes.size(); ++i) chunk.payload[offset + i] = bytes[i];
            if (resize >= 0) chunk.payload.resize(size_t(resize));
        }
        writer.beginChunk(chunk.tag);
        writer.writeBytes(chunk.payload.data(), chunk.payload.size());
        writer.endChunk();
    }
    StateReader reader;
    reader.loadBuffer(writer.buffer());
    if (!reader.readHeader()) return false;
    ChunkHeader header;
    // The result starts as true and turns false only when a matching load is refused. A tag that
    // the save does not contain therefore also gives true, so callers must pass one that it does.
    bool ok = true;
    while (reader.nextChunk(header)) {
        // The load stands to the left of && so that it still runs when an earlier one has failed.
        if (header.tagIs(tag)) ok = target.load(header, reader) && ok;
        // The chunk just loaded is skipped as well, so the loop goes on at the next header even
        // where the load stopped early or the payload has extra bytes.
        reader.skipChunk(header);
    }
    return ok;
}

TEST(EarlyCiaState, LoadsNormaliseFlagsControlBitsAndTheBitCount) {
    {
        Cia1Rig source, target;
        source.cia.icr.mask = 0x01;
        // Offset 14 is the flags byte of "CIA1". With flags 0x81 and the mask 0x01 from the
        // source, timer A is both pending and enabled, so the load must also put the chip's bit on
        // the IRQ line.
        ASSERT_TRUE(loadEdited(target, source, "CIA1", 14, {0x81}));
        EXPECT_EQ(target.cia.icr.flags, 0x81) << "bit 7 recomputed from the flags";
        EXPECT_EQ(target.irq.sourceMask & 0x01, 0x01) << "timer A enabled and pending";
        // Offsets 12 and 13 are the two control registers. Bit 4, the force load, is a command and
        // not a lasting state: 0xFF without 0x10 is 0xEF.
        ASSERT_TRUE(loadEdited(target, source, "CIA1", 12, {0xFF, 0xFF}));
        EXPECT_EQ(target.cia.cra, 0xEF) << "only the force-load bit is dropped";
        EXPECT_EQ(target.cia.crb, 0xEF);
        // No byte is edited here; the 25-byte payload only grows by 15 zeros.
        EXPECT_TRUE(loadEdited(target, source, "CIA1", 0, {}, 40)) << "a longer payload loads";
    }
    {
        Cia2Rig source, target;
        // 0x91 is bit 7 (clock writes go to the alarm), bit 4 (force load) and bit 0 (start);
        // without bit 4, 0x81 remains.
        ASSERT_TRUE(loadEdited(target, source, "CIA2", 13, {0x91}));
        EXPECT_EQ(target.cia.crb, 0x81) << "force load dropped, alarm write kept";
        struct Count {
            int32_t saved;
            int32_t loaded;
        };
        // The decoder collects a byte, so a count above 8 is brought down to 8 (12 loads as 8),
        // while 8 and 3 load as they are. A negative count is refused and not clamped: the bytes
        // FB FF FF FF below are -5.
        for (const Count c : {Count{12, 8}, Count{8, 8}, Count{3, 3}}) {
            const auto v = static_cast<uint32_t>(c.saved);
            // The count is a signed 32-bit field at offsets 44 to 47, low byte first. It is split
            // from an unsigned copy.
            ASSERT_TRUE(loadEdited(target, source, "CI2X", 44,
                                   {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}));
            EXPECT_EQ(target.cia.decoder.bitCount, c.loaded) << c.saved;
        }
        // No count is below 0.
        EXPECT_FALSE(loadEdited(target, source, "CI2X", 44, {0xFB, 0xFF, 0xFF, 0xFF}));
    }
}

// A chunk that ends early, or carries another version, changes nothing of the chip.
TEST(EarlyCiaState, ShortOrForeignChunksChangeNothing) {
    struct Case {
        const char* tag;
        bool firstChip;
        int size;
    };
    // The cuts fall at different places: one byte short (24 of 25, 36 of 37, 55 of 56), inside the
    // four-byte version (3), inside the clock time at 17 to 20 (20), and inside the decoder's bit
    // count at 44 to 47 (45). A loader that wrote fields as it read them would leave the earlier
    // ones changed.
    for (const Case c : {Case{"CIA1", true, 24}, Case{"CI1X", true, 36}, Case{"CI1X", true, 3},
                         Case{"CIA2", false, 20}, Case{"CI2X", false, 55}, Case{"CI2X", false, 45}}) {
        SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.size));
        auto check = [&](auto& source, auto& target) {
            // The target runs on first so that it differs from the source. With two equal chips, a
            // load that was applied in part could go unseen.
            target.cia.tick(12345);
            const std::vector<uint8_t> before = chunkfuzz::saveBytes(target);
            EXPECT_FALSE(loadEdited(target, source, c.tag, 0, {}, c.size));
            // Offset 0 is the low byte of the version. 4 is above both current versions, 1 for
            // "CIA1" and "CIA2" and 3 for "CI1X" and "CI2X", so one value serves every case.
            EXPECT_FALSE(loadEdited(target, source, c.tag, 0, {4})) << "a later version";
            EXPECT_EQ(chunkfuzz::saveBytes(target), before);
        };
        if (c.firstChip) {
            Cia1Rig source, target;
            check(source, target);
        } else {
            Cia2Rig source, target;
            check(source, target);
        }
    }
    CIA1 cia1;
    StateReader reader;
    ChunkHeader other;
    // A chip must refuse the other chip's tag. This one has no memory or IRQ line connected, and
    // the reader has no buffer.
    other.tag = {'C', 'I', 'A', '2'};
    EXPECT_FALSE(cia1.loadState(other, reader));
}

// Saved right after reset and loaded into another chip: the same reads and the same next tick.
TEST(EarlyCiaState, ResetStateRoundTrips) {
    Cia2Rig a, b;
    a.cia.reset();
    // The receiving chip is run on and its timer A started, so that anything the load failed to
    // restore would differ from the reset chip.
    b.cia.tick(5000);
    b.cia.writeRegister(0xDD0E, 0x01);
    std::vector<uint8_t> saved = chunkfuzz::saveBytes(a);
    StateReader reader;
    reader.loadBuffer(saved);
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;
    while (reader.nextChunk(header)) {
        ASSERT_TRUE(b.cia.loadState(header, reader));
        reader.leaveChunk(header);
    }
    // 99000 cycles are a little more than a tenth of a second at the PAL clock of about 985 kHz
    // (some 98500 cycles), so the step is longer than one tenth of the clock.
    a.cia.tick(99000);
    b.cia.tick(99000);
    // Register reads have side effects, such as 13 clearing the flags, so both chips are read in
    // the same order. The save compared afterwards also covers the state those reads leave behind.
    for (uint16_t reg = 0; reg < 16; ++reg) {
        EXPECT_EQ(a.cia.readRegister(uint16_t(0xDD00 + reg)), b.cia.readRegister(uint16_t(0xDD00 + reg))) << reg;
    }
    EXPECT_EQ(chunkfuzz::saveBytes(a), chunkfuzz::saveBytes(b));
}

// ---------------------------------------------------------------------------------------------
// The program's own save files

uint32_t fieldAt(const std::vector<uint8_t>& payload, size_t offset, int width) {
    uint32_t value = 0;
    // Fields are stored low byte first: bytes 01 02 03 04 read as 0x04030201. The checked at()
    // makes an offset past the payload throw instead of reading beyond it. Width can be at most 4.
    for (int i = 0; i < width; ++i) value |= uint32_t(payload.at(offset + size_t(i))) << (8 * i);
    return value;
}

// Loads a rig's save into another, its runtime chunk written as an older version would have written
// it: version 2 without the timers' kept cycles (bytes 27-28), version 1 also without the clock
// written to the alarm (byte 26).
template <class Rig>
void loadAsVersion(Rig& copy, const Rig& source, const char* runtimeTag, uint8_t version) {
    std::vector<chunkfuzz::Chunk> chunks = chunkfuzz::splitChunks(chunkfuzz::saveBytes(source));
    StateWriter writer(1);
    writer.beginFile();
    for (chunkfuzz::Chunk& chunk : chunks) {
        if (chunk.tag == runtimeTag) {
            // Only the low byte of the four-byte version is replaced; the other three are already
            // 0.
            chunk.payload[0] = version;
            // The higher offsets go first, because erasing byte 26 would move 27 and 28 down.
            // "CI1X" shrinks from 37 to 35 bytes for version 2 and to 34 for version 1, and the
            // fields behind the gap move up to close it.
            if (version < 3) chunk.payload.erase(chunk.payload.begin() + 27, chunk.payload.begin() + 29);
            if (version < 2) chunk.payload.erase(chunk.payload.begin() + 26);
        }
        writer.beginChunk(chunk.tag);
        writer.writeBytes(chunk.payload.data(), chunk.payload.size());
        writer.endChunk();
    }
    StateReader reader;
    reader.loadBuffer(writer.buffer());
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;
    while (reader.nextChunk(header)) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller's
        // checks still run afterwards.
        ASSERT_TRUE(copy.load(header, reader)) << header.tagText();
        reader.skipChunk(header);
    }
}

// A clock written equal to the alarm raises the alarm at the next tenth. A state saved between the
// write and that tenth goes on as the uninterrupted chip does: the alarm fires in both, at the same
// cycle. A version-1 chunk, which has no such field, loads with none written (the alarm waits).
TEST(EarlyCiaState, ClockWrittenToTheAlarmRaisesItAfterALoad) {
    // The rig argument serves only to name the type. The calls below pass a temporary, which is
    // built in place, so no rig with pointers into another one arises.
    auto check = [](auto rigType, uint16_t base, const char* runtimeTag) {
        using Rig = decltype(rigType);
        // Alarm 01:02:03.4, then the clock written to the same time (its tenths last, which starts it).
        const auto prepare = [base](Rig& rig) {
            for (const bool alarm : {true, false}) {
                // Bit 7 of control register B chooses where clock writes go: set for the alarm in
                // the first pass, clear for the clock in the second. The other bits are kept, so
                // timer B goes on as it was.
                rig.cia.writeRegister(uint16_t(base + 15), uint8_t(alarm ? rig.cia.crb | 0x80 : rig.cia.crb & 0x7F));
                for (auto [reg, value] : {std::pair{11, 0x01}, {10, 0x02}, {9, 0x03}, {8, 0x04}})
                    rig.cia.writeRegister(uint16_t(base + reg), uint8_t(value));
            }
            // Flags left from the rig's set-up are cleared, so that bit 2 (0x04), which ends the
            // loop below, can only come from an alarm raised after this point.
            rig.cia.icr.flags = 0;
            rig.cia.tick(100);
        };
        for (const uint8_t version : {uint8_t(3), uint8_t(1)}) {
            SCOPED_TRACE(version);
            Rig source, copy;
            prepare(source);
            ASSERT_TRUE(source.cia.tod.writtenToAlarm);
            loadAsVersion(copy, source, runtimeTag, version);
            // The limit is 2100 steps of 50, or 105000 cycles, which is more than one tenth at the
            // PAL clock. The next tenth therefore falls within it, and a missing alarm ends in a
            // failure below, not in an endless loop.
            for (int step = 0; step < 2100 && (source.cia.icr.flags & 0x04) == 0; ++step) {
                source.cia.tick(50);
                copy.cia.tick(50);
                // Only version 3 can match byte for byte; a version-1 load drops the alarm mark,
                // so its save differs from the start.
                if (version == 3) {
                    ASSERT_EQ(chunkfuzz::saveBytes(copy), chunkfuzz::saveBytes(source)) << step;
                }
            }
            ASSERT_NE(source.cia.icr.flags & 0x04, 0) << "the uninterrupted chip raises the alarm";
            EXPECT_EQ((copy.cia.icr.flags & 0x04) != 0, version == 3);
        }
    };
    check(Cia1Rig{}, 0xDC00, "CI1X");
    check(Cia2Rig{}, 0xDD00, "CI2X");
}

// A state saved right after a force load holds the cycle the counter still keeps: loaded, the chip
// runs out in the cycle the uninterrupted one does. A version-2 chunk has none, and its timers count
// on at once, one cycle ahead.
TEST(EarlyCiaState, KeptCycleAfterALoadLoadsBack) {
    auto check = [](auto rigType, uint16_t base, const char* runtimeTag) {
        using Rig = decltype(rigType);
        for (const uint8_t version : {uint8_t(3), uint8_t(2)}) {
            SCOPED_TRACE(version);
            Rig source, copy;
            // Each timer gets a latch of 5, low byte and then high byte, replacing the values from
            // the rig's set-up.
            for (const unsigned reg : {4u, 6u}) {
                source.cia.writeRegister(uint16_t(base + reg), 5);
                source.cia.writeRegister(uint16_t(base + reg + 1), 0);
            }
            // 0x11 is start plus force load with the mode bits clear. That also turns timer B from
            // counting timer A's underflows to counting cycles. Nothing ticks between here and the
            // save, so both kept cycles are still outstanding.
            source.cia.writeRegister(uint16_t(base + 14), 0x11);
            source.cia.writeRegister(uint16_t(base + 15), 0x11);
            ASSERT_TRUE(source.cia.timerAHold && source.cia.timerBHold);
            loadAsVersion(copy, source, runtimeTag, version);
            EXPECT_EQ(copy.cia.timerAHold, version == 3);
            EXPECT_EQ(copy.cia.timerBHold, version == 3);
            source.cia.tick(1);
            copy.cia.tick(1);
            // With the kept cycle restored, the first tick uses it up and the counter stays at 5;
            // without it, the same tick already counts down to 4.
            EXPECT_EQ(copy.cia.timerA, version == 3 ? 5 : 4);
            EXPECT_EQ(copy.cia.timerB, version == 3 ? 5 : 4);
            if (version == 3) {
                source.cia.tick(100);
                copy.cia.tick(100);
                EXPECT_EQ(chunkfuzz::saveBytes(copy), chunkfuzz::saveBytes(source));
            }
        }
    };
    check(Cia1Rig{}, 0xDC00, "CI1X");
    check(Cia2Rig{}, 0xDD00, "CI2X");
}

// Every field the chips hold at a distinctive value, read back from the file at its offset.
TEST(EarlyCiaState, RealSaveHoldsTheFieldsAtTheirOffsets) {
    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(300), 0);
    CIA1& cia1 = *machine.parts().cia1;
    CIA2& cia2 = *machine.parts().cia2;
    // The fields are set directly and not through registers, so no write has side effects on the
    // others, and nothing runs before the save. Most values are distinctive so that a swapped
    // offset or byte order shows.
    cia1.pra = 0x12;
    cia1.timerALatch = 0x3456;
    cia1.timerBLatch = 0x789A;
    cia1.sdr = 0x5A;
    cia1.tod.time = {1, 2, 3, 4};
    cia1.tod.alarm = {5, 6, 7, 8};
    cia1.timerA = 0x1111;
    cia1.timerBSnapshot = 0x4444;
    cia1.tod.latch = {9, 10, 11, 12};
    cia1.tod.cycles = 0x01020304;
    cia1.tape.active = true;
    cia1.timerACountsCnt = 1;
    cia1.shiftRegister = 0xA5;
    cia1.shiftCount = 6;
    cia1.tod.writtenToAlarm = true;
    // The two kept-cycle marks are opposite to each other here, and the other way round on the
    // second chip, so exchanging bytes 27 and 28 fails on both.
    cia1.timerAHold = false;
    cia1.timerBHold = true;
    cia2.ddrb = 0x42;
    cia2.crb = 0x80;
    cia2.tod.time = {3, 14, 15, 9};
    cia2.timerB = 0x2468;
    cia2.decoder.enabled = true;
    cia2.decoder.device = 8;
    cia2.decoder.secondary = 15;
    cia2.decoder.shift = 0x5C;
    cia2.decoder.bitCount = 5;
    cia2.pendingCntEdges = 0x11223344;
    cia2.pendingTimerAUnderflows = 0xFFFFFFFF;
    cia2.timerAHold = true;
    cia2.timerBHold = false;

    const std::vector<uint8_t> file = stateManagerOf(*machine.computer).saveToBuffer();
    const StateFile parsed = StateFile::parse(file);
    const int first = parsed.indexOf("CIA1");
    ASSERT_GT(first, parsed.indexOf("CPUX"));
    // The four chunks must stand together in this order, directly followed by "VIC0".
    ASSERT_EQ((std::vector<std::string>{parsed.chunks[size_t(first)].tag, parsed.chunks[size_t(first) + 1].tag,
                                        parsed.chunks[size_t(first) + 2].tag, parsed.chunks[size_t(first) + 3].tag,
                                        parsed.chunks[size_t(first) + 4].tag}),
              (std::vector<std::string>{"CIA1", "CI1X", "CIA2", "CI2X", "VIC0"}));
    auto payload = [&](const char* tag) { return parsed.chunks[size_t(parsed.indexOf(tag))].payload; };
    EXPECT_EQ(payload("CIA1").size(), 25u);
    EXPECT_EQ(payload("CI1X").size(), 37u);
    EXPECT_EQ(payload("CIA2").size(), 25u);
    EXPECT_EQ(payload("CI2X").size(), 56u);

    struct Field {
        const char* tag;
        size_t offset;
        int width;
        uint32_t value;
    };
    // Each row gives tag, offset, width and expected value, the latter in low-byte-first form: the
    // time {3, 14, 15, 9} becomes 0x090F0E03. The rows at offset 0 hold the chunk versions.
    // Inserting a field in the middle of a chunk moves every row behind it.
    const Field fields[] = {
        {"CIA1", 0, 4, 1},          {"CIA1", 4, 1, 0x12},        {"CIA1", 8, 2, 0x3456},     {"CIA1", 10, 2, 0x789A},
        {"CIA1", 16, 1, 0x5A},      {"CIA1", 17, 4, 0x04030201}, {"CIA1", 21, 4, 0x08070605}, {"CI1X", 0, 4, 3},
        {"CI1X", 4, 1, 1},          {"CI1X", 5, 2, 0x1111},      {"CI1X", 12, 2, 0x4444},    {"CI1X", 15, 4, 0x0C0B0A09},
        {"CI1X", 20, 4, 0x01020304}, {"CI1X", 26, 1, 1},         {"CI1X", 27, 1, 0},         {"CI1X", 28, 1, 1},
        {"CI1X", 31, 1, 1},         {"CI1X", 34, 1, 1},
        {"CI1X", 35, 1, 0xA5},      {"CI1X", 36, 1, 6},          {"CIA2", 7, 1, 0x42},       {"CIA2", 13, 1, 0x80},
        {"CIA2", 17, 4, 0x090F0E03}, {"CI2X", 0, 4, 3},          {"CI2X", 4, 1, 1},          {"CI2X", 10, 2, 0x2468},
        {"CI2X", 26, 1, 0},         {"CI2X", 27, 1, 1},          {"CI2X", 28, 1, 0},         {"CI2X", 31, 1, 1},
        {"CI2X", 32, 1, 8},         {"CI2X", 35, 1, 15},
        {"CI2X", 43, 1, 0x5C},      {"CI2X", 44, 4, 5},          {"CI2X", 48, 4, 0x11223344}, {"CI2X", 52, 4, 0xFFFFFFFF},
    };
    for (const Field& f : fields) {
        EXPECT_EQ(fieldAt(payload(f.tag), f.offset, f.width), f.value) << f.tag << " at " << f.offset;
    }
}

// Save, change RAM, registers and timers, load: everything is back, and a second save is the same
// file; a file cut anywhere, or with a 33-byte "CI1X", changes nothing.
TEST(EarlyCiaState, MachineSaveRestoresAndDamagedFilesChangeNothing) {
    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(300), 0);
    StateManager& manager = stateManagerOf(*machine.computer);
    const std::vector<uint8_t> saved = manager.saveToBuffer();
    EXPECT_EQ(manager.saveToBuffer(), saved) << "saving changes nothing";
    Memory& memory = *machine.parts().memory;
    const uint8_t ramByte = memory.ram[0xC000];
    const uint16_t timerA = machine.parts().cia1->timerA;
    const uint8_t cra = machine.parts().cia1->cra;
    const uint8_t pra = machine.parts().cia2->pra;
    const uint8_t ddra = machine.parts().cia2->ddra;

    // XOR with 0xFF flips every bit, so the RAM byte differs from the saved one whatever it was.
    memory.pokeRam(0xC000, static_cast<uint8_t>(ramByte ^ 0xFF));
    memory.io.write(0xDC0E, 0x00);
    memory.io.write(0xDD02, 0x3F);
    memory.io.write(0xDD00, 0x00);
    for (int frame = 0; frame < 3; ++frame) machine.session->runFrame();
    // Without a real difference here, the restore below would prove nothing.
    ASSERT_NE(manager.saveToBuffer(), saved);

    ASSERT_TRUE(manager.loadFromBuffer(saved)) << manager.lastError();
    EXPECT_EQ(manager.saveToBuffer(), saved);
    // The fields are also compared directly: one missing from both save and load would leave the
    // two files equal.
    EXPECT_EQ(memory.ram[0xC000], ramByte);
    EXPECT_EQ(machine.parts().cia1->timerA, timerA);
    EXPECT_EQ(machine.parts().cia1->cra, cra);
    EXPECT_EQ(machine.parts().cia2->pra, pra);
    EXPECT_EQ(machine.parts().cia2->ddra, ddra);

    // The machine runs one frame past the saved state. The damaged files are made from that older
    // save, so any part of them that was applied would show against this newer one.
    machine.session->runFrame();
    const std::vector<uint8_t> running = manager.saveToBuffer();
    StateFile file = StateFile::parse(saved);
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t cut : {size_t(9), size_t(100), saved.size() / 2, saved.size() - 1}) {
        damaged.emplace_back(saved.begin(), saved.begin() + std::ptrdiff_t(cut));
    }
    for (const char* tag : {"CIA1", "CI1X", "CIA2", "CI2X"}) {
        StateFile cut = file;
        // This must be a reference, so that the resize reaches the copy that is built. One chunk
        // per file loses its last byte, for example "CI2X" going from 56 to 55.
        auto& payload = cut.chunks[size_t(cut.indexOf(tag))].payload;
        payload.resize(payload.size() - 1);
        damaged.push_back(cut.build());
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
        EXPECT_FALSE(manager.loadFromBuffer(damaged[i])) << i;
        // Every file is checked against the same snapshot, since a refused load must leave the
        // machine unchanged for the next one.
        EXPECT_EQ(manager.saveToBuffer(), running) << i << ": " << manager.lastError();
    }
}

}  // namespace
