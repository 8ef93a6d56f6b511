// 6510 programs, assembled with acme, run on the whole headless machine with the free ROMs: they
// time the CIAs and read the processor port the way real-machine test programs do, and leave their
// results in RAM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "MachineTestSupport.h"
#include "board/Memory.h"
#include "cpu/CPU.h"
#include "monitor/AcmeSupport.h"

namespace {

constexpr uint16_t kProgram = 0xC000;
constexpr uint16_t kResults = 0xC800;
constexpr uint16_t kDoneFlag = 0xCFFF;

// Boots to READY, puts the program at $C000 and starts it with SYS 49152 through the keyboard buffer.
struct ProgramRun {
    BootedMachine machine{"PAL"};
    ScratchDir scratch;

    bool start(const std::string& body) {
        if (machine.bootToReady() < 0) return false;
        const std::vector<uint8_t> bytes = acmeAssemble(scratch, "* = $c000\n" + body);
        if (bytes.empty()) return false;
        Memory& memory = *machine.parts().memory;
        for (size_t i = 0; i < bytes.size(); ++i) memory.pokeRam(static_cast<uint16_t>(kProgram + i), bytes[i]);
        const std::string command = "SYS49152\r";
        for (size_t i = 0; i < command.size(); ++i) {
            memory.pokeRam(static_cast<uint16_t>(0x0277 + i), static_cast<uint8_t>(command[i]));
        }
        memory.pokeRam(0x00C6, static_cast<uint8_t>(command.size()));
        return true;
    }
    uint8_t ram(uint16_t address) { return machine.parts().memory->ram[address]; }
    // Runs frames until the program sets the done flag.
    bool runUntilDone(int maxFrames = 400) {
        for (int frame = 0; frame < maxFrames; ++frame) {
            machine.session->runFrame();
            if (ram(kDoneFlag) == 0x42) return true;
        }
        return false;
    }
};

const char* const kTimerProgram = R"(
    sei
    lda #$7f
    sta $dc0d
    sta $dd0d
    lda #$00
    sta $d011       ; display off: no bad lines steal cycles from the reads below
    sta $dc0e
    sta $dc0f
wait1
    lda $d012       ; let the display switch take effect over a whole frame
    bne wait1
wait2
    lda $d012
    beq wait2
wait3
    lda $d012
    bne wait3

    ; counter 5, latch 2; START in cycle W, reads in W+4, W+8, W+12
    lda #$05
    sta $dc04
    lda #$00
    sta $dc05       ; high byte while stopped: loads the counter
    lda #$02
    sta $dc04
    lda #$01
    sta $dc0e
    lda $dc04
    ldx $dc04
    ldy $dc04
    sta $c800
    stx $c801
    sty $c802

    ; one-shot, counter 5: underflow U = W+7. ICR read in U, then (fresh run) in U+1.
    jsr setup
    lda #$09
    sta $dc0e
    bit $02
    lda $dc0d
    sta $c803
    jsr setup
    lda #$09
    sta $dc0e
    nop
    nop
    lda $dc0d
    sta $c804
    lda #$7f
    sta $dc0d
    lda #$42
    sta $cfff
done
    jmp done

setup
    lda #$00
    sta $dc0e
    lda #$05
    sta $dc04
    lda #$00
    sta $dc05
    lda $dc0d
    lda #$81
    sta $dc0d
    rts
)";

TEST(ChipTimingPrograms, TimerReadsAndIcrReadsInTheUnderflowCycle) {
    ProgramRun run;
    ASSERT_TRUE(run.start(kTimerProgram));
    ASSERT_TRUE(run.runUntilDone());
    EXPECT_EQ(run.ram(kResults + 0), 3) << "W+4";
    EXPECT_EQ(run.ram(kResults + 1), 2) << "W+8";
    EXPECT_EQ(run.ram(kResults + 2), 1) << "W+12";
    EXPECT_EQ(run.ram(kResults + 3), 0x01) << "read in U: flag without IR";
    EXPECT_EQ(run.ram(kResults + 4), 0x81) << "read in U+1";
}

// CIA1 timer A with latch 19655 is one PAL frame (19656 cycles): its interrupt stays on the same
// raster position frame after frame.
const char* const kRasterStableProgram = R"(
    sei
    lda #$35
    sta $01         ; KERNAL out: our own vector at $fffe
    lda #<irq
    sta $fffe
    lda #>irq
    sta $ffff
    lda #$7f
    sta $dc0d
    sta $dd0d
    lda $dc0d
    lda $dd0d
    lda #$00
    sta $d01a
    sta $dc0e
    sta $c7f0
    sta $c7f1
sync
    lda $d012
    cmp #$80
    bne sync
    nop             ; away from the start of the line, so the entry's jitter keeps its line
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    nop
    lda #$c7
    sta $dc04
    lda #$4c
    sta $dc05
    lda #$81
    sta $dc0d
    lda #$11
    sta $dc0e
    cli
loop
    jmp loop

irq
    pha
    txa
    pha
    lda $dc0d
    ldx $c7f0
    lda $d012
    sta $c800,x
    inc $c7f0
    bne +
    inc $c7f1
+   lda $c7f1
    cmp #$04        ; 1024 frames
    bcc +
    lda #$42
    sta $cfff
+   pla
    tax
    pla
    rti
)";

TEST(ChipTimingPrograms, TimerInterruptWithLatch19655StaysOnItsCycleOverAThousandFrames) {
    ProgramRun run;
    ASSERT_TRUE(run.start(kRasterStableProgram));
    int earlyLine = -1;
    for (int frame = 0; frame < 1200 && run.ram(kDoneFlag) != 0x42; ++frame) {
        run.machine.session->runFrame();
        if (earlyLine < 0 && run.ram(0xC7F0) >= 4) earlyLine = run.ram(kResults + 3);
    }
    ASSERT_EQ(run.ram(kDoneFlag), 0x42);
    ASSERT_GE(earlyLine, 0);
    // The processor's entry moves by the couple of cycles of the interrupted JMP, nothing more: one
    // cycle of drift per frame (a period of 19655) would have moved it by about 16 lines by now.
    for (int i = 0; i < 256; ++i) {
        const int line = run.ram(static_cast<uint16_t>(kResults + i));
        EXPECT_LE(std::abs(line - earlyLine), 1) << "interrupt " << 768 + i;
    }
}

// Every sequence of four writes of $00 or $FF to $00 or $01 (the state carried from one sequence to
// the next), then a read of $01.
const char* const kPortProgram = R"(
    sei
    ldx #$00
seq
    stx $02
    lda $02
    jsr write
    lda $02
    lsr
    lsr
    jsr write
    lda $02
    lsr
    lsr
    lsr
    lsr
    jsr write
    lda $02
    lsr
    lsr
    lsr
    lsr
    lsr
    lsr
    jsr write
    lda $01
    sta $c800,x
    inx
    bne seq
    lda #$2f
    sta $00
    lda #$37
    sta $01
    lda #$42
    sta $cfff
done
    jmp done

write               ; bit 0 of A: the address ($00/$01); bit 1: the value ($00/$ff)
    pha
    and #$01
    tay
    pla
    and #$02
    beq +
    lda #$ff
+   sta $0000,y
    rts
)";

TEST(ChipTimingPrograms, PortReadBackOverAllWriteSequences) {
    ProgramRun run;
    ASSERT_TRUE(run.start(kPortProgram));
    ASSERT_TRUE(run.runUntilDone());
    // The KERNAL left $2F/$37; bit 3 was driven low, bits 6 and 7 never.
    uint8_t direction = 0x2F, latch = 0x37, remembered = 0x00;
    for (int sequence = 0; sequence < 256; ++sequence) {
        for (int step = 0; step < 4; ++step) {
            const int code = (sequence >> (2 * step)) & 3;
            ((code & 1) ? latch : direction) = (code & 2) ? 0xFF : 0x00;
            remembered = static_cast<uint8_t>((remembered & ~direction) | (latch & direction));
        }
        uint8_t expected = static_cast<uint8_t>((~direction | latch) & 0x37);
        if (!(direction & 0x20)) expected = static_cast<uint8_t>(expected & ~0x20);
        expected = static_cast<uint8_t>(expected | (remembered & 0xC8));
        EXPECT_EQ(run.ram(static_cast<uint16_t>(kResults + sequence)), expected) << "sequence " << sequence;
    }
}

}  // namespace
