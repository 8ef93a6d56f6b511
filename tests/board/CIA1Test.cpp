/*
 * Drives a CIA1 through its registers and its clock while it is wired to a memory, PLA, tape deck,
 * keyboard and interrupt line, and checks the ports, the interrupt flags and the saved state. The
 * fixture connects the parts and resets the CIA last; tests then change keys, joysticks, the play
 * key or the motor bit at 0x0001, and read registers or tick. Port lines are active low: a pressed
 * key or switch shows as a 0 bit, and sources that share a line combine as an AND. The state tests
 * build chunk files in memory and load them into a second CIA1.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "TAPTestFiles.h"
#include "board/CIA1.h"
#include "board/Cassette.h"
#include "board/Joystick.h"
#include "board/Memory.h"
#include "board/PLA.h"
#include "cpu/IRQLine.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "frontend/Keyboard.h"

namespace {

// Full bus addresses; writeRegister takes bare register numbers as well, which the timer test uses
// (4, 5 and 14).
constexpr uint16_t kPRA = 0xDC00, kPRB = 0xDC01, kDDRA = 0xDC02, kDDRB = 0xDC03, kICR = 0xDC0D;

// GoogleTest constructs a new fixture for each test, so keys, tape and register values from one
// test do not reach the next.
class CIA1Test : public ::testing::Test {
protected:
    CIA1Test() {
        memory.pla = &pla;
        pla.reset();
        deck.memory = &memory;
        memory.cassette = &deck;
        // Bit 5 has to be an output for the later writes to 0x0001 to switch the motor: 0x17 has
        // it low (on), 0x37 has it high (off).
        memory.write(0x0000, 0x2F);  // the KERNAL's port direction: bits 0-3 and 5 outputs
        cia.keyboard = &keyboard;
        cia.memory = &memory;
        cia.cassette = &deck;
        cia.irqLine = &irq;
        // Comes after the wiring because the reset also releases CIA1's request on the interrupt
        // line.
        cia.reset();
    }

    // Scans like the KERNAL: rows selected on port A, columns read on port B.
    uint8_t scanRows(uint8_t rowsLow) {
        // Both direction registers are set on every scan, so scans in either direction can follow
        // one another in a test.
        cia.writeRegister(kDDRA, 0xFF);
        cia.writeRegister(kDDRB, 0x00);
        cia.writeRegister(kPRA, rowsLow);
        return cia.readRegister(kPRB);
    }
    // The reverse scan: columns selected on port B, rows read on port A.
    uint8_t scanColumns(uint8_t columnsLow) {
        cia.writeRegister(kDDRA, 0x00);
        cia.writeRegister(kDDRB, 0xFF);
        cia.writeRegister(kPRB, columnsLow);
        return cia.readRegister(kPRA);
    }

    PLA pla;
    Memory memory;
    Cassette deck;
    Keyboard keyboard;
    IRQLine irq;
    // Declared last and so destroyed first, while the objects it was given pointers to still
    // exist.
    CIA1 cia;
};

}  // namespace

TEST_F(CIA1Test, KeyboardMatrixReadsInBothDirections) {
    keyboard.keyDown(SDL_SCANCODE_A);  // row 1, column 2
    keyboard.keyDown(SDL_SCANCODE_Q);  // row 7, column 6
    struct Case {
        const char* what;
        bool reverse;
        uint8_t drive;
        uint8_t expected;
    };
    // A 0 bit selects a line and a 0 bit in the result is a pressed key. A sits at row 1, column
    // 2: driving 0xFD (bit 1 low) reads 0xFB (bit 2 low), and the reverse scan swaps the two
    // values. Several selected lines AND their results: 0xFB & 0xBF = 0xBB for both rows, 0xFD &
    // 0x7F = 0x7D for all columns.
    const Case cases[] = {
        {"row 1 selected", false, 0xFD, 0xFB},
        {"row 7 selected", false, 0x7F, 0xBF},
        {"rows 1 and 7", false, 0x7D, 0xBB},
        {"row 0 has no key", false, 0xFE, 0xFF},
        {"nothing selected", false, 0xFF, 0xFF},
        {"column 2 selected", true, 0xFB, 0xFD},
        {"column 6 selected", true, 0xBF, 0x7F},
        {"columns 2 and 6", true, 0xBB, 0x7D},
        {"column 1 has no key", true, 0xFD, 0xFF},
        {"all columns", true, 0x00, 0x7D},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.reverse ? scanColumns(c.drive) : scanRows(c.drive), c.expected) << c.what;
    }
    keyboard.keyUp(SDL_SCANCODE_A);
    // Q is still held, but it sits in row 7 and column 6, so neither of these scans selects it.
    EXPECT_EQ(scanRows(0xFD), 0xFF);
    EXPECT_EQ(scanColumns(0xFB), 0xFF);
}

TEST_F(CIA1Test, OutputBitsDriveTheirOwnLevel) {
    // Output bits read back the latch; only input bits see keys.
    keyboard.keyDown(SDL_SCANCODE_A);
    cia.writeRegister(kDDRA, 0xFF);
    cia.writeRegister(kPRA, 0xFD);
    // Port B is split: bits 0-3 drive the latch's zeros and bits 4-7 are inputs that read high,
    // which together give 0xF0.
    cia.writeRegister(kDDRB, 0x0F);
    cia.writeRegister(kPRB, 0xF0);
    EXPECT_EQ(cia.readRegister(kPRB), 0xF0);
    EXPECT_EQ(cia.readRegister(kPRA), 0xFD);
    // The port A read above also records its value here.
    EXPECT_EQ(cia.lastPortA, 0xFD);
}

TEST_F(CIA1Test, JoysticksUseOnlyTheirLowFiveBits) {
    Joystick one(1), two(2);
    cia.attachJoystick(&one);
    cia.attachJoystick(&two);
    // The upper three bits must be ignored: 0x0F | 0xE0 = 0xEF, so fire (bit 4) is the one low
    // line. In the same way 0x1E reads as 0xFE and 0x6F as 0xEF on port A.
    one.setState(0x0F);  // fire; bits 5-7 clear as well
    two.setState(0x1E);  // up
    EXPECT_EQ(cia.readRegister(kPRB), 0xEF);
    EXPECT_EQ(cia.lastPortBInput, 0xEF);
    EXPECT_EQ(cia.readRegister(kPRA), 0xFE);
    two.setState(0x6F);  // fire
    EXPECT_EQ(cia.readRegister(kPRA), 0xEF);

    // Joystick 1 shares port B with the keyboard columns.
    keyboard.keyDown(SDL_SCANCODE_A);
    one.setState(0xFE);
    // The key gives 0xFB and the stick's up switch 0xFE; both pull on the same port, so the read
    // is 0xFB & 0xFE = 0xFA.
    EXPECT_EQ(scanRows(0xFD), 0xFA);
}

// Two sources share PA4, and the line goes high again only when both have let go. The steps
// release them one after the other to show that neither hides the other.
TEST_F(CIA1Test, PlayKeyPullsPA4LikePort2Fire) {
    EXPECT_EQ(cia.readRegister(kPRA), 0xFF);
    deck.play();
    EXPECT_EQ(cia.readRegister(kPRA), 0xEF);
    Joystick two(2);
    cia.attachJoystick(&two);
    // A newly attached joystick at rest must not lift the line that the play key holds low.
    EXPECT_EQ(cia.readRegister(kPRA), 0xEF);
    two.setState(0xEF);
    EXPECT_EQ(cia.readRegister(kPRA), 0xEF);
    deck.stop();
    EXPECT_EQ(cia.readRegister(kPRA), 0xEF);  // still fire
    two.setState(0xFF);
    EXPECT_EQ(cia.readRegister(kPRA), 0xFF);
}

TEST_F(CIA1Test, AttachReplacesAndDetachOfAnUnknownJoystickThrows) {
    Joystick first(1), second(1);
    // A null joystick is accepted and ignored.
    cia.attachJoystick(nullptr);
    cia.attachJoystick(&first);
    // Both sticks are for port 1, so the second takes the first one's place, and the first then
    // counts as unknown.
    cia.attachJoystick(&second);
    EXPECT_EQ(cia.joystick1, &second);
    try {
        cia.detachJoystick(&first);
        // FAIL() returns from the test, so the checks below do not run if nothing was thrown.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ERROR: No such Joystick!");
    }
    // The failed detach must leave the attached joystick in place.
    EXPECT_EQ(cia.joystick1, &second);
    cia.detachJoystick(&second);
    EXPECT_EQ(cia.joystick1, nullptr);
}

TEST_F(CIA1Test, EachFallingReadEdgeRaisesFlagWhileTheMotorRuns) {
    {
        // The file object lives only in this block, so it is gone before the tape starts to play.
        TempTapeFile file(makeTap(1, concat({longValue(100), longValue(200), longValue(300)})), ".tap");
        ASSERT_TRUE(deck.loadTape(file.path(), VideoMode::PAL));
    }
    // Bit 7 set means that the other 1 bits are added to the interrupt mask; bit 4 is FLAG.
    cia.writeRegister(kICR, 0x90);  // enable FLAG
    deck.play();
    memory.write(0x0001, 0x17);     // motor on: bit 5 low
    ASSERT_TRUE(deck.motorRunning);

    std::vector<int> flagTicks;
    // The extra tick in the body is matched by its own ++t, so t stays equal to the cycles run and
    // the recorded ticks are true cycle numbers.
    for (int t = 1; t <= 700; ++t) {
        cia.tick(1);
        if (cia.interrupts.flags & 0x10) {
            flagTicks.push_back(t);
            EXPECT_FALSE(irq.active) << "the interrupt output follows the flag one cycle later";
            cia.tick(1);
            ++t;
            EXPECT_TRUE(irq.active);
            // The read returns bit 7 (interrupt raised) with FLAG, and it also clears the flags
            // and releases the line. Without it FLAG would stay set and later passes would record
            // ticks that had no edge.
            EXPECT_EQ(cia.readRegister(kICR), 0x90);
            EXPECT_FALSE(irq.active);
        }
    }
    EXPECT_EQ(flagTicks, (std::vector<int>{101, 303}));
}

TEST_F(CIA1Test, MotorOffStopsTheTapeAndHoldsTheReadLineHigh) {
    {
        TempTapeFile file(makeTap(1, concat({longValue(10), longValue(10), longValue(10)})), ".tap");
        ASSERT_TRUE(deck.loadTape(file.path(), VideoMode::PAL));
    }
    deck.play();
    memory.write(0x0001, 0x17);
    cia.tick(11);  // a multi-cycle step: the edge arrives in its last cycle
    EXPECT_FALSE(cia.cassetteReadLevel);
    EXPECT_TRUE(cia.interrupts.flags & 0x10);
    // Clears FLAG, so the check after the motor stops would reveal a new edge.
    cia.readRegister(kICR);

    memory.write(0x0001, 0x37);  // motor off
    cia.tick(100);
    // The level was low when the motor stopped, so it must return high by itself, and without
    // raising FLAG.
    EXPECT_TRUE(cia.cassetteReadLevel);
    EXPECT_FALSE(cia.tapeRunning);
    EXPECT_FALSE(cia.interrupts.flags & 0x10);
    // The 100 cycles would have covered the remaining pulses of 10; the unchanged index shows that
    // the tape stood still.
    EXPECT_EQ(deck.tapeImage->pulseIndex(), 1u);
}

TEST_F(CIA1Test, FirstLowLevelAfterStartCountsAsAnEdge) {
    {
        TempTapeFile file(makeT64({{1, 0x0801, 0x0802}}, {0}), ".t64");
        ASSERT_TRUE(deck.loadTape(file.path(), VideoMode::PAL));
    }
    deck.play();
    memory.write(0x0001, 0x17);
    // The read level is high after the reset, so a tape whose first level is low makes a falling
    // edge in the very first cycle.
    cia.tick(1);
    EXPECT_TRUE(cia.interrupts.flags & 0x10);
}

TEST_F(CIA1Test, ReportAddsTheDatasetteLines) {
    deck.play();
    memory.write(0x0001, 0x17);
    // The section appears for "port" and "all" but not for "timer". No tape is loaded: the pressed
    // play key alone pulls SENSE low, and READ rests high.
    const std::string text = cia.describe("port");
    EXPECT_NE(text.find("\nCIA1 C64-Specific Lines\n\n"
                        "Cassette SENSE / PA4       = Low  (CIA sees bit as 0)\n"
                        "Cassette READ line         = High\n"
                        "6510 $0001 motor           = ON  (bit5 effective = 0)\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(cia.describe("timer").find("CIA1 C64-Specific"), std::string::npos);
    EXPECT_NE(cia.describe("all").find("6510 $0001 motor"), std::string::npos);
}

TEST_F(CIA1Test, StateChunksRoundTripAndRefuseOtherVersions) {
    cia.writeRegister(kDDRA, 0x5A);
    cia.writeRegister(kICR, 0x90);
    cia.readRegister(kPRA);
    cia.tapeRunning = true;
    cia.cassetteReadLevel = false;

    StateWriter writer(1);
    writer.beginFile();
    cia.saveState(writer);
    // A third chunk with the same name as the CIA's second one, holding nothing but a version
    // number.
    writer.beginChunk("CI1X");
    writer.writeU32(CIA6526::kStateVersion + 1);  // a version this build does not know
    writer.endChunk();

    CIA1 restored;
    StateReader reader;
    reader.loadBuffer(writer.buffer());
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;
    ASSERT_TRUE(reader.nextChunk(header));
    // The CIA saves two chunks, and loadState takes one per call: the first brings the registers
    // and the interrupt mask, the second the tape state.
    ASSERT_TRUE(restored.loadState(header, reader));
    EXPECT_EQ(restored.ddra, 0x5A);
    EXPECT_EQ(restored.interrupts.mask, 0x10);
    EXPECT_EQ(restored.lastPortA, cia.lastPortA);
    ASSERT_TRUE(reader.nextChunk(header));
    ASSERT_TRUE(restored.loadState(header, reader));
    EXPECT_TRUE(restored.tapeRunning);
    EXPECT_FALSE(restored.cassetteReadLevel);
    ASSERT_TRUE(reader.nextChunk(header));
    restored.tapeRunning = false;
    // An unknown version is refused with false and changes nothing; the reader still finds the end
    // of the file afterwards.
    EXPECT_FALSE(restored.loadState(header, reader));
    EXPECT_FALSE(restored.tapeRunning);
    EXPECT_FALSE(reader.nextChunk(header));
}

// Chunks of version 2 end before the serial port's CNT history, restart flag and pending SDR byte,
// chunks of version 3 before the ICR write history: they still load, with CNT steady at the level the
// chip drives and nothing pending.
TEST_F(CIA1Test, OlderChunksLoadWithTheSerialPortAndIcrWritesSettled) {
    cia.serial.cntOutput = false;
    cia.serial.cntTrail = 0x07;
    cia.serial.restartFlag = true;
    cia.serial.sdrWritePending = true;
    cia.interrupts.writeTrail = 0x02;
    StateWriter writer(1);
    writer.beginFile();
    cia.saveState(writer);
    const std::vector<uint8_t> current = writer.buffer();

    // The "CI1X" chunk comes last and the newer fields end it: cut them and mark the older version.
    auto olderVersion = [&current](uint8_t version, uint32_t cut) {
        std::vector<uint8_t> older = current;
        older.resize(older.size() - cut);
        size_t chunk = 8;
        for (;;) {
            EXPECT_LT(chunk + 8, older.size());
            // EXPECT_LT records a failure but does not stop, and ASSERT cannot be used in a lambda
            // that returns a value; this return keeps the reads below inside the buffer.
            if (chunk + 8 >= older.size()) return older;
            const uint32_t length = older[chunk + 4] | (older[chunk + 5] << 8) | (older[chunk + 6] << 16) |
                                    (static_cast<uint32_t>(older[chunk + 7]) << 24);
            if (std::string(older.begin() + chunk, older.begin() + chunk + 4) == "CI1X") {
                const uint32_t shorter = length - cut;
                for (int i = 0; i < 4; ++i) older[chunk + 4 + i] = static_cast<uint8_t>(shorter >> (8 * i));
                // The version is a little-endian 32-bit number, so replacing its lowest byte is
                // enough for these small values.
                older[chunk + 8] = version;
                return older;
            }
            chunk += 8 + length;
        }
    };
    // One byte holds the ICR write history; four bytes also take the CNT history, the restart flag
    // and the pending SDR mark, one byte each.
    const std::vector<uint8_t> version3 = olderVersion(3, 1);
    const std::vector<uint8_t> version2 = olderVersion(2, 4);

    struct Case {
        const char* what;
        const std::vector<uint8_t>* file;
        uint8_t cntTrail;
        bool restartFlag;
        bool writePending;
        uint8_t icrWriteTrail;
    };
    // The saved values all differ from what an older chunk falls back to, so each row shows which
    // fields came from the file and which were filled in.
    const Case cases[] = {{"version 4", &current, 0x07, true, true, 0x02},
                          {"version 3", &version3, 0x07, true, true, 0x00},
                          {"version 2", &version2, 0xFF, false, false, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new chip for each case, so no value can carry over from a newer file to an older one.
        CIA1 restored;
        StateReader reader;
        reader.loadBuffer(*c.file);
        ASSERT_TRUE(reader.readHeader());
        ChunkHeader header;
        while (reader.nextChunk(header)) ASSERT_TRUE(restored.loadState(header, reader));
        EXPECT_FALSE(restored.serial.cntOutput);
        EXPECT_EQ(restored.serial.cntTrail, c.cntTrail);
        EXPECT_EQ(restored.serial.restartFlag, c.restartFlag);
        EXPECT_EQ(restored.serial.sdrWritePending, c.writePending);
        EXPECT_EQ(restored.interrupts.writeTrail, c.icrWriteTrail);
    }
}

// Chunks of the first version held the time in binary 24-hour form and no pipeline: they still load,
// the time in register form, the pipeline empty, the clock running.
TEST_F(CIA1Test, VersionOneChunksStillLoad) {
    StateWriter writer(1);
    writer.beginFile();
    // Written by hand because saveState writes the current version; the order and width of the
    // writes are the format itself.
    writer.beginChunk("CIA1");
    writer.writeU32(1);
    const uint8_t registers[] = {0xFF, 0xFF, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00,
                                 4,    30,   59,   13,   0,    0,    0,    0};  // time 13:59:30.4
    for (uint8_t value : registers) writer.writeU8(value);
    writer.writeU8(0xFF);
    writer.writeU8(0xFF);
    writer.writeU8(0);
    writer.writeI32(0);
    writer.endChunk();
    writer.beginChunk("CI1X");
    writer.writeU32(1);
    writer.writeU8(1);  // PAL
    writer.writeU16(0x0008);
    writer.writeU16(0);
    writer.writeBool(false);
    writer.writeU16(0);
    writer.writeU16(0);
    writer.writeBool(false);
    for (uint8_t value : {0, 0, 0, 0}) writer.writeU8(value);
    writer.writeBool(false);
    writer.writeU32(50000);  // an accumulator towards a whole tenth
    for (bool value : {false, false, true, true}) writer.writeBool(value);
    writer.writeU8(0);
    writer.writeU8(3);
    for (bool value : {true, true, false}) writer.writeBool(value);
    writer.endChunk();

    CIA1 restored;
    StateReader reader;
    reader.loadBuffer(writer.buffer());
    ASSERT_TRUE(reader.readHeader());
    ChunkHeader header;
    for (int chunk = 0; chunk < 2; ++chunk) {
        ASSERT_TRUE(reader.nextChunk(header));
        ASSERT_TRUE(restored.loadState(header, reader)) << chunk;
    }
    // Binary 30 and 59 become BCD 0x30 and 0x59; hour 13 becomes 1 with the PM bit, 0x01 | 0x80 =
    // 0x81.
    EXPECT_EQ(restored.timeOfDay.time, (TodTime{0x04, 0x30, 0x59, 0x81})) << "1 PM";
    EXPECT_FALSE(restored.timeOfDay.stopped);
    // The stored 50000 is dropped, and the count towards the next tenth starts again from zero.
    EXPECT_EQ(restored.timeOfDay.cycleAccumulator, 0u);
    EXPECT_EQ(restored.serial.shiftCount, 0);
    EXPECT_EQ(restored.timerA.counts, 0);
    EXPECT_EQ(restored.timerA.counter, 8);
    restored.tick(2);  // the running timer fills its empty pipeline, then counts again
    EXPECT_EQ(restored.timerA.counter, 8);
    restored.tick(1);
    EXPECT_EQ(restored.timerA.counter, 7);
}

TEST_F(CIA1Test, ResetReleasesTheInterruptLineOnly) {
    irq.raise(IrqSource::Vic);
    irq.raise(IrqSource::Cia1);
    cia.reset();
    // The line is shared, so the VIC's request must survive the CIA's reset.
    EXPECT_EQ(irq.sourceMask, static_cast<uint8_t>(IrqSource::Vic));
    EXPECT_EQ(cia.lastPortBInput, 0xFF);
    EXPECT_TRUE(cia.cassetteReadLevel);
}

TEST_F(CIA1Test, TimerOutputOnPB6DrivesItsKeyboardColumn) {
    keyboard.keyDown(SDL_SCANCODE_Q);  // row 7, column 6
    cia.writeRegister(kDDRA, 0x00);
    cia.writeRegister(kDDRB, 0x00);  // port B all inputs: only the timer drives PB6
    cia.writeRegister(kPRB, 0xFF);
    // Registers 4 and 5 are the low and high byte of timer A's start value, here 3.
    cia.writeRegister(4, 3);
    cia.tick(4);
    cia.writeRegister(5, 0);  // loads the stopped counter
    cia.tick(4);
    cia.writeRegister(14, 0x07);  // start; PB6 carries timer A, toggle mode: high from the start
    cia.tick(1);
    // PB6 is still high, so the column of Q is not selected and its row reads high.
    EXPECT_EQ(cia.readRegister(kPRA), 0xFF);
    cia.tick(4);  // the underflow (counter 3 started at W: W+5) turns PB6 low
    EXPECT_EQ(cia.readRegister(kPRB) & 0x40, 0x00);
    EXPECT_EQ(cia.readRegister(kPRA), 0x7F) << "the low PB6 selects the column of Q";
    // Clears just the bit that routes the timer to PB6; the timer itself keeps running.
    cia.writeRegister(14, 0x05);  // PB6 back to the port: an input, pulled up
    EXPECT_EQ(cia.readRegister(kPRA), 0xFF);
}
