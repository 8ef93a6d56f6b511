/*
 * Drives the flash chip model with timed bus accesses and checks its status reads, its mode and
 * its array. Each row is a list of steps played against a freshly filled chip; the test keeps the
 * cycle counter itself and hands it to each call, so the chip learns of passing time only through
 * these calls. Rows are put together from unlock sequences and single steps with join. A second
 * test saves the chip in the middle of an erase, loads the record into another chip and checks
 * that the time left is kept and damaged records are refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cartridge/Am29F040Flash.h"

// The flash chip's command cycles, timing and status reads, one row per sequence.

namespace {

using Mode = Am29F040Flash::Mode;

// One bus access or one pause. Only a Wait uses cycles; a Read or Write takes a single cycle when
// the steps are played.
struct Step {
    enum Kind { Write, Read, Wait } kind;
    uint32_t offset = 0;
    int value = 0;  // written, or expected on a read (-1: not checked)
    uint32_t cycles = 0;
};
Step w(uint32_t offset, uint8_t value) { return {Step::Write, offset, value}; }
Step r(uint32_t offset, int expected) { return {Step::Read, offset, expected}; }
Step wait(uint32_t cycles) { return {Step::Wait, 0, 0, cycles}; }

// The unlock cycles as a program on the EasyFlash writes them ($8555/$8AAA in the ROML window;
// A11 and up are don't-care, so $AAA is $2AA to the chip).
std::vector<Step> unlock(uint8_t command) { return {w(0x555, 0xAA), w(0xAAA, 0x55), w(0x555, command)}; }
std::vector<Step> join(std::vector<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

constexpr uint32_t kSector = Am29F040Flash::kSectorSize;
constexpr uint32_t kErase = Am29F040Flash::kSectorEraseCycles;
constexpr uint32_t kWindow = Am29F040Flash::kEraseWindowCycles;

struct Row {
    const char* name;
    std::vector<Step> steps;
    Mode modeAfter;
    std::vector<std::pair<uint32_t, uint8_t>> arrayAfter;  // offset, byte
};

// Sector 1's erase, suspended 1001 cycles in: the other sectors read their data, the suspended one
// DQ7 high, DQ6 still and DQ2 toggling; nothing runs while suspended; $30 resumes, then `after` waits.
std::vector<Step> suspendedErase(uint32_t after) {
    // The $30 at t takes a cycle, so after the window and 1000 more the $B0 arrives at t + kWindow
    // + 1001, leaving kErase - 1001 to run. The long wait while suspended must not eat into that.
    // After the resuming $30, also one cycle, a wait of kErase - 1003 ends one cycle before the
    // erase does, and kErase - 1001 one cycle after.
    return join({unlock(0x80), {w(0x555, 0xAA), w(0x2AA, 0x55), w(kSector + 5, 0x30), wait(kWindow), wait(1000),
                                w(0, 0xB0), r(0x10, 0x10), r(kSector, 0x80), r(kSector, 0x84), r(kSector, 0x80),
                                r(2 * kSector + 3, 0x03), wait(5 * kErase), w(3, 0x30), wait(after)}});
}

// Waits are tuned to the cycle. In the sector-erase row $30 is written at t; two reads, the window
// and four reads lead to t + kWindow + 7, and a wait of kErase - 8 to the last busy cycle, where
// 0x0C comes back before the next read gets 0xFF. Programming can only clear bits: 0x31 over 0xF3
// succeeds, while 0x9F over 0x10 asks for ones where zeros are and times out. The array already
// holds 0xFF while an erase is running or suspended, so only the mode and status reads tell that
// it has not ended.
std::vector<Row> rows() {
    return {
        {"erase suspend reads the other sectors; resumed, the erase still has its time left",
         suspendedErase(kErase - 1003), Mode::Erasing, {{kSector, 0xFF}, {0x10, 0x10}}},
        {"the resumed erase ends after the time it had left", suspendedErase(kErase - 1001), Mode::Read,
         {{kSector, 0xFF}, {2 * kSector - 1, 0xFF}}},
        {"suspend inside the window starts the erase suspended",
         join({unlock(0x80), {w(0x555, 0xAA), w(0x2AA, 0x55), w(0, 0x30), w(0, 0xB0), r(0, 0x80),
                              r(kSector + 0x22, 0x22), wait(3 * kErase)}}),
         Mode::EraseSuspended, {{0, 0xFF}, {kSector, 0x00}}},
        {"a chip erase cannot be suspended",
         join({unlock(0x80), {w(0x555, 0xAA), w(0x2AA, 0x55), w(0x555, 0x10), w(0, 0xB0), r(0x20, 0x08),
                              wait(8 * kErase)}}),
         Mode::Read, {{0x20, 0xFF}}},
        {"autoselect answers maker and device by A1/A0 in every sector, F0 leaves it",
         join({unlock(0x90), {r(0, 0x01), r(1, 0xA4), r(2, 0x00), r(3 * kSector + 0x101, 0xA4), w(0x1234, 0xF0),
                              r(0x10, 0x10), r(0x11, 0x11)}}),
         Mode::Read, {}},
        {"program clears bits; DQ7 inverts the datum and DQ6 toggles until it ends",
         join({unlock(0xA0), {w(0x10F3, 0x31), r(0x10F3, 0x80), r(0x4000, 0xC0), r(0x10F3, 0x80), wait(7),
                              r(0x10F3, 0x31)}}),
         Mode::Read, {{0x10F3, 0x31}}},
        {"programming the datum F0 is a program, not a reset",
         join({unlock(0xA0), {w(0xF5, 0xF0), wait(7)}}), Mode::Read, {{0xF5, 0xF0}}},
        {"a 1 over a 0 times out: DQ5 rises and the chip stays busy until F0",
         join({unlock(0xA0), {w(0x10, 0x9F), wait(1000), r(0x10, 0x20), r(0x10, 0x60), w(0x10, 0xF0), r(0x10, 0x10)}}),
         Mode::Read, {{0x10, 0x10}}},
        {"a write while programming is ignored",
         join({unlock(0xA0), {w(0x30, 0x00), w(0x31, 0x00), wait(7)}}), Mode::Read, {{0x30, 0x00}, {0x31, 0x31}}},
        {"a wrong second cycle drops the sequence: the next data write programs nothing",
         {w(0x555, 0xAA), w(0x2AA, 0x54), w(0x555, 0xA0), w(0x40, 0x00), r(0x40, 0x40)}, Mode::Read, {{0x40, 0x40}}},
        {"unlock cycles at other A0-A10 are not commands",
         {w(0x554, 0xAA), w(0x2AA, 0x55), w(0x555, 0xA0), w(0x41, 0x00)}, Mode::Read, {{0x41, 0x41}}},
        {"F0 in the middle of a sequence returns to reading",
         {w(0x555, 0xAA), w(0x2AA, 0x55), w(0x3, 0xF0), w(0x555, 0xA0), w(0x42, 0x00)}, Mode::Read, {{0x42, 0x42}}},
        {"sector erase: window with DQ3 low, then DQ3 high, DQ7 low, DQ2 toggling only in the sector",
         join({unlock(0x80), {w(0x555, 0xAA), w(0x2AA, 0x55), w(kSector + 5, 0x30), r(kSector, 0x00),
                              r(kSector, 0x44), wait(kWindow), r(kSector, 0x08), r(kSector, 0x4C), r(0, 0x08),
                              r(kSector, 0x48), wait(kErase - 8), r(kSector, 0x0C), r(kSector + 7, 0xFF),
                              r(0, 0x00)}}),
         Mode::Read, {{kSector, 0xFF}, {2 * kSector - 1, 0xFF}, {0, 0x00}, {2 * kSector, 0x00}}},
        {"a second sector inside the window joins the erase, which then takes twice as long",
         join({unlock(0x80), {w(0x555, 0xAA), w(0x2AA, 0x55), w(0, 0x30), wait(kWindow - 2), w(7 * kSector, 0x30),
                              wait(kWindow + 2 * kErase - 2), r(0, 0x08), r(0, 0xFF)}}),
         Mode::Read, {{0, 0xFF}, {7 * kSector, 0xFF}, {3 * kSector, 0x00}}},
        {"another command inside the window drops the erase before it starts",
         join({unlock(0x80), {w(0x555, 0xAA), w(0x2AA, 0x55), w(0, 0x30), w(0, 0xF0), wait(kWindow + kErase)}}),
         Mode::Read, {{0, 0x00}}},
        {"chip erase takes all eight sectors at once",
         join({unlock(0x80), {w(0x555, 0xAA), w(0x2AA, 0x55), w(0x555, 0x10), r(0, 0x08), wait(8 * kErase - 3),
                              r(0, 0x4C)}}),
         Mode::Read, {{0, 0xFF}, {Am29F040Flash::kSize - 1, 0xFF}}},
        {"the chip-erase cycle at another address is no command",
         join({unlock(0x80), {w(0x555, 0xAA), w(0x2AA, 0x55), w(0x556, 0x10)}}), Mode::Read, {{0, 0x00}}},
    };
}

// The array starts as bytes equal to the low byte of their offset, so "only clears bits" shows.
Am29F040Flash filled() {
    Am29F040Flash chip;
    for (size_t i = 0; i < chip.array.size(); ++i) chip.array[i] = static_cast<uint8_t>(i);
    return chip;
}

TEST(Am29F040Flash, CommandSequencesProgramEraseIdentifyAndReportStatus) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        Am29F040Flash chip = filled();
        uint32_t now = 0xFFFFFF00u;  // the cycle counter wraps during the longer rows
        for (size_t i = 0; i < row.steps.size(); ++i) {
            const Step& step = row.steps[i];
            SCOPED_TRACE(testing::Message() << "step " << i);
            if (step.kind == Step::Write) chip.write(step.offset, static_cast<uint8_t>(step.value), now);
            if (step.kind == Step::Read) {
                const uint8_t got = chip.read(step.offset, now);
                if (step.value >= 0) { EXPECT_EQ(got, step.value); }
            }
            // Time moves after the access, so a step sees the cycle it starts on and two accesses
            // in a row are one cycle apart.
            now += step.kind == Step::Wait ? step.cycles : 1;
        }
        // currentMode takes no time, so the chip is first told the present cycle; otherwise an
        // operation that ended during a closing wait would still count as running.
        chip.showsArray(now);
        EXPECT_EQ(chip.currentMode(), row.modeAfter);
        for (auto [offset, byte] : row.arrayAfter) EXPECT_EQ(chip.array[offset], byte) << "offset " << offset;
    }
}

TEST(Am29F040Flash, StateRoundTripResumesAnEraseAndRefusesImpossibleRecords) {
    Am29F040Flash chip = filled();
    // All six cycles are written at cycle 100. The second unlock ends in 0x10 at 0x555, which is
    // the chip erase, so the copy must be busy up to 100 + 8 * kErase - 1 and show its array one
    // cycle later.
    for (const Step& s : join({unlock(0x80), unlock(0x10)})) chip.write(s.offset, static_cast<uint8_t>(s.value), 100);
    StateWriter writer;
    chip.saveState(writer);
    Am29F040Flash copy;
    StateReader reader;
    reader.loadBuffer(writer.buffer());
    ASSERT_TRUE(copy.loadState(reader));
    EXPECT_FALSE(copy.showsArray(100 + 8 * kErase - 1));
    EXPECT_TRUE(copy.showsArray(100 + 8 * kErase));

    // A suspended erase keeps its time left through a state.
    Am29F040Flash suspended = filled();
    for (const Step& s : join({unlock(0x80), {w(0x555, 0xAA), w(0x2AA, 0x55), w(0, 0x30)}})) {
        suspended.write(s.offset, static_cast<uint8_t>(s.value), 100);
    }
    // The window closes at 100 + kWindow, so the erase has run for 500 cycles when it is
    // suspended. Resumed at 9000 it needs kErase - 500 more, whatever time has passed in between,
    // and the two checks below stand on either side of that cycle.
    suspended.write(0, 0xB0, 100 + kWindow + 500);
    StateWriter suspendedWriter;
    suspended.saveState(suspendedWriter);
    Am29F040Flash resumed;
    StateReader suspendedReader;
    suspendedReader.loadBuffer(suspendedWriter.buffer());
    ASSERT_TRUE(resumed.loadState(suspendedReader));
    EXPECT_EQ(resumed.currentMode(), Mode::EraseSuspended);
    resumed.write(0, 0x30, 9000);
    EXPECT_FALSE(resumed.showsArray(9000 + kErase - 501));
    EXPECT_TRUE(resumed.showsArray(9000 + kErase - 500));

    std::vector<uint8_t> bad = writer.buffer();
    // The record's first byte is the mode. An unknown one must be refused and leave the chip
    // reading its array as before.
    bad[0] = 9;  // no such mode
    StateReader badReader;
    badReader.loadBuffer(bad);
    Am29F040Flash untouched;
    EXPECT_FALSE(untouched.loadState(badReader));
    EXPECT_EQ(untouched.currentMode(), Mode::Read);
    // One byte short is enough for the record to be refused.
    std::vector<uint8_t> cut(writer.buffer().begin(), writer.buffer().end() - 1);
    StateReader cutReader;
    cutReader.loadBuffer(cut);
    EXPECT_FALSE(untouched.loadState(cutReader));
}

}  // namespace
