#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "machine/MachineTestSupport.h"
#include "monitor/AcmeSupport.h"

// Whole-machine checks: a program assembled with acme runs on the machine as the run loop drives it
// (processor, CIAs, VIC in the order of a real step) and leaves what it saw in RAM at $C800.

namespace {

struct ProgramMachine : BootedMachine {
    explicit ProgramMachine(const char* mode) : BootedMachine(mode) {}

    // Loads the program at its origin and starts the processor there, ROMs and vectors left to it.
    void start(const std::string& source) {
        ScratchDir scratch;
        const std::vector<uint8_t> code = acmeAssemble(scratch, "* = $c000\n" + source);
        ASSERT_FALSE(code.empty());
        for (size_t i = 0; i < code.size(); ++i) parts().memory->pokeRam(uint16_t(0xC000 + i), code[i]);
        parts().cpu->pc = 0xC000;
    }
    // One machine cycle, as the run loop makes it.
    void step() {
        MachineComponents& c = parts();
        uint32_t cycles = 1;
        if (c.vic->aecHigh) {
            c.cpu->tick();
            cycles = c.cpu->takeElapsedCycles();
        }
        c.sid->clock(cycles);
        c.cia1->tick(cycles);
        c.cia2->tick(cycles);
        c.vic->tick(int(cycles));
        c.iecBus->tick(cycles);
    }
    // Steps until the processor is about to run the instruction at `address`; the chip's position
    // then (the first cycle of that instruction is the one the chip stands before).
    std::pair<int, int> runUntilPc(uint16_t address, int limit = 3 * 19656) {
        for (int i = 0; i < limit; ++i) {
            step();
            CPU& cpu = *parts().cpu;
            if (cpu.pc == address && !cpu.engine.microOpActive && cpu.cyclesLeft == 0)
                return {parts().vic->rasterLine, parts().vic->rasterCycle};
        }
        return {-1, -1};
    }
    uint8_t result(int offset) { return parts().memory->dmaRead(uint16_t(0xC800 + offset)); }
};

// Interrupts from CIAs off, KERNAL out of the way (the port's direction set first), $FFFE pointing at
// `irq`; eight solid sprites (block $2000) with the X positions and Y the program sets afterwards.
const char* const kSetup = R"(
    sei
    lda #$2f        ; port bits 0-5 outputs (nothing set them: the program starts at power-up)
    sta $00
    lda #$35
    sta $01
    lda #<irq
    sta $fffe
    lda #>irq
    sta $ffff
    lda #$7f
    sta $dc0d
    sta $dd0d
    lda $dc0d
    lda $dd0d
    ldx #62
    lda #$ff
-   sta $2000,x
    dex
    bpl -
    ldx #7
    lda #$80
-   sta $07f8,x
    dex
    bpl -
    lda #0
    sta $d010
    sta $d015
    lda $d01e
    lda $d01f
    lda #$ff
    sta $d019
)";

// Interrupts on, a JMP loop, and the handler at $C400 starting with the raster line it sees.
const std::string kWaitForInterrupt = R"(
    cli
main:
    jmp main
* = $c400
irq:
    lda $d012
    sta $c800)";

} // namespace

// A sprite-sprite collision interrupts in the line whose pixels collide: the handler reads $D012
// while that line is still being shown.
TEST(VicProgram, CollisionInterruptComesInTheCollidingLine) {
    for (const char* mode : {"PAL", "NTSC"}) {
        ProgramMachine m(mode);
        m.start(std::string(kSetup) + R"(
    lda #0          ; the interrupt count (power-on RAM is not zero)
    sta $c802
    lda #100
    sta $d000
    sta $d002
    sta $d001
    sta $d003
    lda #$04
    sta $d01a
    lda #$03
    sta $d015
)" + kWaitForInterrupt + R"(
    lda $d01e
    sta $c801
    lda #$ff
    sta $d019
    lda #0
    sta $d01a
    inc $c802
    rti
)");
        for (int frame = 0; frame < 3; ++frame) m.session->runFrame();
        EXPECT_EQ(m.result(2), 1) << mode;
        EXPECT_EQ(m.result(0), 101) << mode;
        EXPECT_EQ(m.result(1), 0x03) << mode;
    }
}

// A raster interrupt on a bad line (line 51) in which all eight sprites are fetched: the bus is held
// from cycle 54 of line 50 to the end of line 51 but for cycle 10 and again in cycles 0-9 of line 52,
// so the handler starts in line 52, no earlier than the seven cycles of the entry after cycle 10.
// Without sprites it starts in the interrupt's own line, before the bad line takes the bus.
TEST(VicProgram, RasterInterruptUnderSpriteAndBadLineDma) {
    struct Case {
        const char* name;
        uint8_t sprites;
        int line, firstCycle, lastCycle;
    };
    for (const Case& tc : {Case{"no sprites", 0x00, 51, 8, 15}, Case{"sprites 0-7", 0xFF, 52, 18, 26}}) {
        ProgramMachine m("PAL");
        m.start(std::string(kSetup) + "    lda #$" + "0123456789ABCDEF"[tc.sprites >> 4] +
                "0123456789ABCDEF"[tc.sprites & 15] + R"(
    sta $d015
    ldx #14
    lda #49
-   sta $d001,x
    dex
    dex
    bpl -
    lda #$1b
    sta $d011
    lda #51
    sta $d012
    lda #$01
    sta $d01a
)" + kWaitForInterrupt + R"(
    lda #$ff
    sta $d019
    inc $c802
    rti
)");
        for (int frame = 0; frame < 4; ++frame) {
            const auto [line, cycle] = m.runUntilPc(0xC400);
            EXPECT_EQ(line, tc.line) << tc.name;
            EXPECT_GE(cycle, tc.firstCycle) << tc.name;
            EXPECT_LE(cycle, tc.lastCycle) << tc.name;
        }
        m.runUntilPc(0xC400);
        m.runUntilPc(0xC406); // after the handler's first store
        EXPECT_EQ(m.result(0), tc.line) << tc.name;
    }
}

// A border colour stored with STA in a known cycle shows eleven pixels before the graphics of the
// cycle after its write cycle, on the machine's own bus.
TEST(VicProgram, BorderWriteFromAProgramShowsAtItsCycle) {
    ProgramMachine m("PAL");
    m.start(std::string(kSetup) + R"(
    lda #0
    sta $d020
wait:
    lda $d012
    cmp #30
    bne wait
loop:
    ldx #1
    stx $d020
    ldx #0
    stx $d020
    jmp loop
* = $c400
irq:
    rti
)");
    // Find one line drawn with both writes and check that every colour switch sits on a cycle edge.
    for (int frame = 0; frame < 2; ++frame) m.session->runFrame();
    IO& io = *m.parts().io;
    const int row = 30 - 51 + 32;
    std::vector<int> switches;
    for (int x = 1; x < 384; ++x)
        if (io.backPixels()[size_t(row) * 384 + size_t(x)] != io.backPixels()[size_t(row) * 384 + size_t(x - 1)])
            switches.push_back(x);
    ASSERT_FALSE(switches.empty());
    for (int x : switches) EXPECT_EQ((x + 104) % 8, 0) << x;
}

// A double-interrupt stabiliser: the first raster interrupt arms a second one for the next line and
// waits in NOPs, so the second enters with one cycle of jitter; a $D012 compare straddling the line
// change takes that cycle out. The stable point is then reached on the same cycle every frame. The
// delay before the compare is set from where the second interrupt is seen to enter, so that the
// early case reads $D012 in the line's last cycle: it converges only if the raster counter steps
// exactly between that cycle and the next.
TEST(VicProgram, DoubleInterruptStabiliserLandsOnOneCycle) {
    bool sawBothJitters = false;
    for (const char* mode : {"PAL", "NTSC"}) {
      int earliest = 0;
      std::set<int> seen; // entry cycles of the second interrupt over all passes
      for (int pass = 0; pass < 3; ++pass) {
        // The compare's read comes 52 cycles plus the padding after the cycle the chip stood before
        // at the handler's first fetch.
        const int cyclesPerLine = std::string(mode) == "PAL" ? 63 : 65;
        int pad = cyclesPerLine - 53 - earliest, loops = 9;
        while (pad < 0 || pad == 1) pad += 5, --loops;
        const int bits = pad % 2, nops = (pad - 3 * bits) / 2;
        ProgramMachine m(mode);
        m.start(std::string(kSetup) + "NOPS = " + std::to_string(nops) + "\nBITS = " + std::to_string(bits) +
                "\nLOOPS = " + std::to_string(loops) + R"(
    lda #$1b
    sta $d011
    lda #100
    sta $d012
    lda #$01
    sta $d01a
    cli
main:
    inc $c810       ; a loop of changing length: the first interrupt comes with any jitter
    lda $c810
    and #7
    tax
-   dex
    bpl -
    jmp main
* = $c400
irq:
    lda #<irq2
    sta $fffe
    lda #>irq2
    sta $ffff
    inc $d012
    lda #$01
    sta $d019
    inc $c811       ; one cycle more every other frame: the second interrupt's phase varies
    lda $c811
    lsr
    bcc +
+   tsx
    cli
    !fill 40, $ea
    jmp *
* = $c500
irq2:
    txs
    ldx #LOOPS
-   dex
    bne -
    !fill NOPS, $ea
    !if BITS = 1 { bit $00 }
    lda #102
    cmp $d012       ; read in the last cycle of line 101 or cycle 0 of line 102
    bne +
+   jmp stable
* = $c600
stable:
    lda #$00
    sta $fffe
    lda #$c4
    sta $ffff
    lda #100
    sta $d012
    lda #$01
    sta $d019
    rti
)");
        std::vector<std::pair<int, int>> entries, stable;
        for (int frame = 0; frame < 8; ++frame) {
            entries.push_back(m.runUntilPc(0xC500));
            stable.push_back(m.runUntilPc(0xC600));
        }
        std::set<int> jitter;
        for (const auto& e : entries) {
            EXPECT_EQ(e.first, 101) << mode;
            jitter.insert(e.second);
        }
        const bool calibrated = pass > 0 && *jitter.begin() >= earliest;
        seen.insert(jitter.begin(), jitter.end());
        ASSERT_LE(*seen.rbegin(), *seen.begin() + 1) << mode; // one cycle of jitter at most
        earliest = *seen.begin();
        if (!calibrated) continue; // the delay was set from a later entry than this pass saw: again
        sawBothJitters = sawBothJitters || jitter.size() == 2;
        for (const auto& point : stable) EXPECT_EQ(point, stable[0]) << mode;
        break;
      }
    }
    EXPECT_TRUE(sawBothJitters); // the stabiliser had work to do
}

// The processor's STA into a character byte on its fast page, in phi2 of a chosen cycle of line 150
// (RC 3 of row 12): column 10's g-access, in cycle 25, reads the old byte if the write comes in cycle
// 25 and the new one if it comes in cycle 24. A sprite behind the graphics over column 10 only
// collides where the byte its g-access read is set. Line 158 (row 13, RC 3) fetches the byte again.
TEST(VicProgram, StaIntoAFetchedCellReachesOnlyLaterFetches) {
    struct Case {
        uint8_t before, written;
        int writeBefore; // the write goes out with the chip standing before this cycle of line 150
        bool column10Set;
    };
    const Case cases[] = {
        {0x00, 0xFF, 25, true},
        {0x00, 0xFF, 26, false},
        {0xFF, 0x00, 25, false},
        {0xFF, 0x00, 26, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::to_string(tc.before) + " -> " + std::to_string(tc.written) + " before cycle " +
                     std::to_string(tc.writeBefore));
        ProgramMachine m("PAL");
        m.start(R"(
    sei
    lda #$2f
    sta $00
    lda #$35
    sta $01
    lda #$7f
    sta $dc0d
    sta $dd0d
    lda $dc0d
    lda $dd0d
    ldx #79
-   lda #1
    sta $0400+12*40,x
    lda #7
    sta $d800+12*40,x
    dex
    bpl -
    ldx #63
    lda #0
-   sta $0c00,x
    dex
    bpl -
    lda #$ff
    sta $0c00
    lda #$30
    sta $07f8
    lda #104
    sta $d000
    lda #149
    sta $d001
    lda #0
    sta $d010
    lda #1
    sta $d027
    sta $d01b
    sta $d015
    lda #6
    sta $d021
    lda #$18
    sta $d018
    lda $d01f
    jmp main
* = $c100
ladder:
    nop
    nop
    sta $200b
done:
    jmp done
* = $c200
main:
    jmp main
)");
        MachineComponents& parts = m.parts();
        parts.memory->pokeRam(0x200B, tc.before);
        ASSERT_NE(m.runUntilPc(0xC200).first, -1);
        // From a boundary of the main loop one of the ladder's entries (NOP NOP STA, NOP STA, STA: the
        // write 7, 5 or 3 cycles on) puts the write where the case wants it.
        bool entered = false;
        for (int boundary = 0; boundary < 3 * 19656 && !entered; ++boundary) {
            const auto [line, cycle] = m.runUntilPc(0xC200);
            ASSERT_NE(line, -1);
            if (line != 150) continue;
            const int lead = tc.writeBefore - cycle;
            if (lead != 3 && lead != 5 && lead != 7) continue;
            parts.cpu->pc = uint16_t(0xC100 + (7 - lead) / 2);
            parts.cpu->a = tc.written;
            entered = true;
        }
        ASSERT_TRUE(entered);
        ASSERT_NE(parts.memory->fastWritePage(0x8000), nullptr); // the processor writes RAM on fast pages
        // The step that wrote ran the processor with the chip before the cycle, then that cycle.
        for (int guard = 0; guard < 20 && parts.memory->ram[0x200B] != tc.written; ++guard) m.step();
        EXPECT_EQ(parts.vic->rasterLine, 150);
        EXPECT_EQ(parts.vic->rasterCycle, tc.writeBefore + 1);
        while (!(parts.vic->rasterLine == 159 && parts.vic->rasterCycle == 0)) m.step();
        const IO& io = *parts.io;
        auto pixel = [&](int x, int line) {
            const uint32_t value = io.backPixels()[size_t(line - 19) * 384 + size_t(x)];
            for (int i = 0; i < 16; ++i)
                if (io.palette[size_t(i)] == value) return i;
            return -1;
        };
        for (int x = 111; x <= 118; ++x) EXPECT_EQ(pixel(x, 150), tc.column10Set ? 7 : 1) << "x " << x;
        for (int x = 119; x <= 126; ++x) EXPECT_EQ(pixel(x, 150), tc.written ? 7 : 6) << "x " << x; // cycle 26
        for (int x = 31; x <= 350; x += 8) EXPECT_EQ(pixel(x, 158), tc.written ? 7 : 6) << "x " << x;
        EXPECT_EQ(parts.vic->collisions.latch(VicCollisions::SpriteBackground), tc.column10Set ? 0x01 : 0x00);
    }
}
