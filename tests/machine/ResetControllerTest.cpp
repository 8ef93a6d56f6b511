/*
 * Checks what a video standard switch, a SID model change, a warm reset and a cold reset change in
 * a running machine and what they leave alone. The fixture boots a PAL machine to READY, and a
 * test then disturbs RAM, lines, flags or registers with values a reset would not produce. It
 * calls the reset controller and compares the components directly, before any further cycle runs
 * where the reset's own result matters. Several tests then boot again to show that the machine
 * still works.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "tests/machine/MachineTestSupport.h"

namespace {

// Counts the power-ons the cold reset and the reset-line pulses the warm reset give the plugged-in
// hardware.
class PowerOnCounter final : public CartridgeMapper {
public:
    int readIO(uint16_t) override { return -1; }
    void writeIO(uint16_t, uint8_t) override {}
    void powerOn() override { ++powerOns; }
    void resetLine() override { ++resetLines; }
    int powerOns = 0;
    int resetLines = 0;
};

// Power-on RAM: $00 $00 $FF $FF $FF $FF $00 $00 repeated, inverted in $4000-$7FFF and $C000-$FFFF.
uint8_t powerOnPattern(size_t address) {
    // Adding 2 moves the high run onto bit 2: offsets 2 to 5 become 4 to 7, where the bit is set,
    // while 6 becomes 8 and is low again.
    const bool high = (((address + 2) >> 2) & 1) != 0;
    const bool inverted = (address & 0x4000) != 0;
    // $C000 is a low spot in an inverted range and gives $FF; $4002 is a high spot in one and
    // gives $00.
    return high != inverted ? 0xFF : 0x00;
}

// A freshly booted PAL machine per test: resets and switches change everything.
class ResetControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine = std::make_unique<BootedMachine>("PAL");
        // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on a
        // booted machine.
        ASSERT_GT(machine->bootToReady(300), 0) << "the free ROMs did not reach READY.";
    }

    MachineComponents& parts() { return machine->parts(); }
    Computer& computer() { return *machine->computer; }
    ResetController& reset() { return *parts().resetController; }
    void runFrames(int count) {
        for (int i = 0; i < count; ++i) machine->session->runFrame();
    }

    std::unique_ptr<BootedMachine> machine;
};

TEST_F(ResetControllerTest, SwitchingTheStandardAtRunTimeChangesBudgetAndLinesButNotTheFrameOrTheProgram) {
    MachineComponents& c = parts();
    c.memory->pokeRam(0xC000, 0xA5);
    const uint32_t totalBefore = c.cpu->totalCycles;

    // budget is the least a session frame may run, processorFrame what the CPU itself holds. They
    // differ for NTSC: 17095 is 263 lines of 65 cycles, 17030 is 262 of them.
    struct Expect {
        const char* text;
        VideoMode mode;
        uint32_t budget;
        uint16_t lines;
        uint32_t processorFrame;
    };
    // NTSC comes first because the machine booted as PAL, so both passes are real switches.
    for (const Expect& e : {Expect{"NTSC", VideoMode::NTSC, 17095, 263, 17030},
                            Expect{"PAL", VideoMode::PAL, 19656, 312, 19656}}) {
        SCOPED_TRACE(e.text);
        reset().setVideoMode(e.text);
        EXPECT_EQ(computer().videoMode, e.mode);
        // Compares addresses: the computer must point at the shared timing entry itself, not at an
        // equal copy.
        EXPECT_EQ(computer().timing, &MachineTiming::forMode(e.mode));
        EXPECT_EQ(c.cpu->videoMode, e.mode);
        EXPECT_EQ(c.cpu->cyclesPerFrame, e.processorFrame);
        EXPECT_EQ(c.vic->timing->lines, e.lines);
        EXPECT_EQ(c.sid->videoMode(), static_cast<int32_t>(e.mode));
        EXPECT_EQ(c.cia1->videoMode, e.mode);
        EXPECT_EQ(c.cia2->videoMode, e.mode);
        EXPECT_EQ(c.mediaManager->videoMode, e.mode);

        uint16_t highestLine = 0;
        for (int frame = 0; frame < 3; ++frame) {
            machine->session->runFrame();
            EXPECT_GE(machine->session->lastFrameCycles, e.budget);
            // A frame may overrun its budget by up to 32 cycles, so an NTSC frame may take 17095
            // to 17127.
            EXPECT_LE(machine->session->lastFrameCycles, e.budget + 32);
            highestLine = std::max(highestLine, c.vic->rasterLine);
        }
        // Lines count from zero, so the raster line seen at a frame's end has to stay below the
        // line count.
        EXPECT_LT(highestLine, e.lines);
        EXPECT_EQ(c.io->frameWidth, 384);
        EXPECT_EQ(c.io->frameHeight, 264);
    }
    // Nothing was reset: memory kept, the processor ran on, BASIC still answers.
    EXPECT_EQ(c.memory->ram[0xC000], 0xA5);
    EXPECT_GT(c.cpu->totalCycles, totalBefore);
    EXPECT_GE(machine->readyRow(), 0);
}

// Unknown words are not rejected but select a default, NTSC or the 6581. All capitals and all
// small letters both work for PAL, while mixed case or a trailing space does not; for the SID,
// "MOS8580" works and "mos8580" does not.
TEST_F(ResetControllerTest, SettersReadOnlyTheExactWords) {
    struct VideoCase {
        const char* text;
        VideoMode mode;
    };
    for (const VideoCase& v : {VideoCase{"PAL", VideoMode::PAL}, VideoCase{"pal", VideoMode::PAL},
                               VideoCase{"Pal", VideoMode::NTSC}, VideoCase{"PAL ", VideoMode::NTSC},
                               VideoCase{"", VideoMode::NTSC}, VideoCase{"NTSC", VideoMode::NTSC}}) {
        reset().setVideoMode(v.text);
        EXPECT_EQ(computer().videoMode, v.mode) << "'" << v.text << "'";
    }
    struct SidCase {
        const char* text;
        SidModel model;
    };
    for (const SidCase& s : {SidCase{"8580", SidModel::MOS8580}, SidCase{"6581", SidModel::MOS6581},
                             SidCase{"MOS8580", SidModel::MOS8580}, SidCase{"mos8580", SidModel::MOS6581},
                             SidCase{"", SidModel::MOS6581}}) {
        reset().setSidModel(s.text);
        EXPECT_EQ(computer().sidModel, s.model) << "'" << s.text << "'";
        // The chip holds its own model number, which has to follow the computer's setting.
        EXPECT_EQ(parts().sid->model(), static_cast<int32_t>(s.model)) << "'" << s.text << "'";
    }
}

TEST_F(ResetControllerTest, WarmResetKeepsRamStopsTheTapeReleasesTheLinesAndRestarts) {
    MachineComponents& c = parts();
    c.memory->pokeRam(0xC000, 0xA5);
    c.memory->pokeRam(0x9000, 0x3C);
    c.cassette->playPressed = true;
    c.cartridge->setGameLine(false);
    c.cartridge->setExromLine(false);
    // Clears the three low latch bits, so finding them set after the reset shows that the reset
    // raised them.
    c.pla->setLatch(0x30);
    c.vic->writeRegister(0xD020, 0x02);

    reset().warmReset();
    EXPECT_FALSE(c.cassette->playPressed);
    EXPECT_TRUE(c.cartridge->gameLine);
    EXPECT_TRUE(c.cartridge->exromLine);
    EXPECT_EQ(c.pla->latch & 0x07, 0x07) << "the port lines, all inputs after the reset";
    // The vector is stored low byte first. This has to be compared before a cycle runs, since the
    // first instruction moves the program counter on.
    EXPECT_EQ(c.cpu->pc, uint16_t(c.memory->dmaRead(0xFFFC) | c.memory->dmaRead(0xFFFD) << 8));
    EXPECT_EQ(c.memory->ram[0xC000], 0xA5);

    // A blank screen, so READY. can only come from the restarted KERNAL.
    for (uint16_t address = 0x0400; address < 0x07E8; ++address) c.memory->pokeRam(address, 0x20);
    ASSERT_GT(machine->bootToReady(300), 0) << "no READY. after the warm reset";
    EXPECT_EQ(c.memory->ram[0xC000], 0xA5);
    // $9000 lies in BASIC's RAM, so the restarted KERNAL's own start-up must spare it as well.
    EXPECT_EQ(c.memory->ram[0x9000], 0x3C);
}

TEST_F(ResetControllerTest, WarmResetLeavesAPluggedCartridgesLinesAlone) {
    MachineComponents& c = parts();
    // This flag makes the difference from the test before, where the same warm reset raised the
    // GAME line again.
    c.mediaManager->cartridgeAttached = true;
    c.cartridge->setGameLine(false);  // Ultimax, as the cartridge drives it
    reset().warmReset();
    EXPECT_FALSE(c.cartridge->gameLine);
    EXPECT_TRUE(c.cartridge->exromLine);
    c.mediaManager->cartridgeAttached = false;
    c.cartridge->setGameLine(true);
}

TEST_F(ResetControllerTest, ColdResetRestoresThePowerOnPatternAndBootsAgain) {
    MachineComponents& c = parts();
    // Neither $A5 nor $01 occurs in the power-on pattern, so a byte left over from before counts
    // as a mismatch.
    c.memory->pokeRam(0xC000, 0xA5);
    c.memory->pokeRam(0x0400, 0x01);
    // Memory and PLA are told of a cartridge that the media manager does not know of; the cold
    // reset has to bring both flags back in line with it.
    c.memory->cartridgeAttached = true;
    c.pla->cartridgeAttached = true;
    c.cartridge->setExromLine(false);

    reset().coldReset();
    size_t mismatches = 0;
    // Starts at 2 because $0000 and $0001 are the processor port's addresses; the last test checks
    // the RAM bytes beneath them. Counting gives one failure instead of one per address.
    for (size_t address = 2; address < c.memory->ram.size(); ++address) {
        if (c.memory->ram[address] != powerOnPattern(address)) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_FALSE(c.memory->cartridgeAttached);
    EXPECT_FALSE(c.pla->cartridgeAttached);
    EXPECT_TRUE(c.cartridge->exromLine);
    EXPECT_TRUE(c.cartridge->gameLine);
    ASSERT_GT(machine->bootToReady(300), 0) << "no READY. after the cold reset";
    EXPECT_EQ(c.memory->ram[0xC000], powerOnPattern(0xC000));
}

TEST_F(ResetControllerTest, ColdResetPowersAPluggedCartridgeOnAgain) {
    MachineComponents& c = parts();
    auto mapper = std::make_unique<PowerOnCounter>();
    // Ownership moves to the cartridge on the next line, so this plain pointer is valid just until
    // mapper.reset() at the end of the test.
    PowerOnCounter* counter = mapper.get();
    c.cartridge->mapper = std::move(mapper);
    c.mediaManager->cartridgeAttached = true;

    reset().coldReset();
    EXPECT_EQ(counter->powerOns, 1);
    EXPECT_EQ(counter->resetLines, 1) << "power comes up with the reset line held low";
    // Here the media manager has a cartridge, so the cold reset sets both flags, which the test
    // had left alone.
    EXPECT_TRUE(c.memory->cartridgeAttached);
    EXPECT_TRUE(c.pla->cartridgeAttached);
    reset().warmReset();
    EXPECT_EQ(counter->powerOns, 1) << "a warm reset is no power cycle";
    EXPECT_EQ(counter->resetLines, 2) << "but its reset line reaches the cartridge";

    c.mediaManager->cartridgeAttached = false;
    c.memory->cartridgeAttached = false;
    c.pla->cartridgeAttached = false;
    c.cartridge->mapper.reset();
}

// A ROM file gone since the start must not leave the machine un-reset: the image already loaded
// stays, the reset runs, and the file is named afterwards.
TEST_F(ResetControllerTest, ColdResetWithAnUnreadableRomKeepsTheLoadedOneAndResetsAnyway) {
    MachineComponents& c = parts();
    const std::string good = computer().romConfig.kernalRom;
    // A copy, so that the comparison after the reset does not look at the same vector twice.
    const std::vector<uint8_t> kernal = c.memory->kernalRom;
    const std::string missing = good + ".missing";
    computer().romConfig.kernalRom = missing;
    c.cassette->playPressed = true;
    // The wrong program counter and the $5A below, which is not a pattern value, show whether the
    // reset ran despite the error.
    c.cpu->pc = 0x1234;
    c.memory->ram[0x4000] = 0x5A;
    try {
        reset().coldReset();
        // Reached if nothing was thrown. It does not end the test, so the checks below still run.
        ADD_FAILURE() << "no report";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        // Position 0 means that the report begins with this text; the file's name may follow
        // anywhere.
        EXPECT_EQ(text.find("Error: Problem encountered initializing memory!"), 0u) << text;
        EXPECT_NE(text.find("Unable to open Kernal ROM file: " + missing), std::string::npos) << text;
    }
    EXPECT_FALSE(c.cassette->playPressed) << "the tape is stopped first";
    EXPECT_EQ(c.memory->kernalRom, kernal);
    // The 8 KB KERNAL image starts at $E000, so the vector at $FFFC sits at offset $1FFC.
    EXPECT_EQ(c.cpu->pc, uint16_t(kernal[0x1FFC] | kernal[0x1FFD] << 8)) << "the processor took the reset vector";
    EXPECT_NE(c.memory->ram[0x4000], 0x5A) << "RAM took its power-on pattern";
    computer().romConfig.kernalRom = good;
    // A frame has to run without throwing after the failed ROM read.
    machine->session->runFrame();
}

// The processor's reset clears both port registers: every line is an input until the KERNAL writes
// them, so $0001 reads the pulled-up $17 and the PLA sees LORAM, HIRAM and CHAREN high.
TEST_F(ResetControllerTest, ResetsMakeEveryProcessorPortLineAnInput) {
    MachineComponents& c = parts();
    for (const bool cold : {false, true}) {
        SCOPED_TRACE(cold ? "cold" : "warm");
        // Direction $2F makes the three low lines outputs, so the $30 written next pulls them low.
        // It is repeated in both passes because the reset clears it.
        c.memory->write(0x0000, 0x2F);
        c.memory->write(0x0001, 0x30);  // RAM everywhere, motor on
        ASSERT_EQ(c.pla->latch & 0x07, 0x00);
        if (cold) {
            reset().coldReset();
        } else {
            reset().warmReset();
        }
        EXPECT_EQ(c.memory->port.direction, 0x00);
        EXPECT_EQ(c.memory->port.latch, 0x00);
        // The mask $37 leaves out bits 3, 6 and 7. Of the rest, bits 0, 1, 2 and 4 read high and
        // bit 5 reads low, which makes $17.
        EXPECT_EQ(c.memory->portReadValue() & 0x37, 0x17);
        EXPECT_EQ(c.pla->latch & 0x07, 0x07);
    }
}

// What programs probing uninitialised memory read (from the raminitpattern programs' checks): $3FFF holds $00 (a demo's idle fetch there must not be $FF), the
// first bytes of a page are neither constant nor counting, and $F379-$F478 is not one value.
TEST_F(ResetControllerTest, PowerOnRamPatternPassesTheLoadersChecks) {
    struct Case {
        uint16_t address;
        uint8_t value;
    };
    // Written out instead of taken from powerOnPattern(), so a mistake there cannot hide one here.
    // The addresses sit on the edges of the runs, 2 and 5 for the first high one, and $3FFF is the
    // last byte before the inverted range.
    const Case cases[] = {{0x0000, 0x00}, {0x0001, 0x00}, {0x0002, 0xFF}, {0x0005, 0xFF},
                          {0x0006, 0x00}, {0x0009, 0x00}, {0x000A, 0xFF}, {0x3FFF, 0x00}};
    reset().coldReset();  // fills the RAM before the processor runs a cycle
    // The address is printed in decimal, so a failure at $3FFF shows 16383.
    for (const Case& c : cases) EXPECT_EQ(parts().memory->ram[c.address], c.value) << c.address;
}

}  // namespace
