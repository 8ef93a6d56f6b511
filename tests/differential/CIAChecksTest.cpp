// The CIA pair as a program sees it, in both programs: an acme program (asm/ciachecks.asm) runs on
// the booted machine and leaves its readings at $C000; where the two chip designs differ, each build
// asserts its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "machine/MachineTestSupport.h"

namespace {

std::vector<uint8_t> assembled(const char* name) {
    std::ifstream in(std::string(BRINVALE_ASM_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CIAChecks, ProgramReadsTimersInterruptFlagsAndRunningClocks) {
    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(300), 0);
    ASSERT_TRUE(machine.startPrg(assembled("ciachecks.prg")));
    const auto& ram = machine.parts().memory->ram;
    for (int frame = 0; frame < 100 && ram[0xC0FF] != 0x42; ++frame) machine.session->runFrame();
    ASSERT_EQ(ram[0xC0FF], 0x42) << "the program did not finish";

    // A one-shot that ran out: the early CIA2 keeps the latch in its counter and the early CIA1
    // stops at 0; the current chips follow the 6526, which reloads the latch and stops.
    EXPECT_EQ(ram[0xC000], 3);
    EXPECT_EQ(ram[0xC001], 0);
#ifdef BRINVALE_EARLY
    EXPECT_EQ(ram[0xC002], 0);
#else
    EXPECT_EQ(ram[0xC002], 3);
#endif
    EXPECT_EQ(ram[0xC003], 0);
    // A force load after the underflow leaves the timer's interrupt flag standing on CIA2 (the early
    // CIA1 would clear it; the current chips, as the 6526, never do).
    EXPECT_EQ(ram[0xC004], 0x01);
    // Polling the tenths alone never freezes them: about 0.36 s later both clocks show 3 tenths on.
    EXPECT_EQ(ram[0xC005], 0);
    EXPECT_EQ(ram[0xC006], 0);
    EXPECT_GE(ram[0xC007], 2);
    EXPECT_LE(ram[0xC007], 4);
    EXPECT_GE(ram[0xC008], 2);
    EXPECT_LE(ram[0xC008], 4);
}

// Right after reset clock and alarm may both read 0:00:00.0, but that is no arrival at the alarm:
// a tenth (and a bit) later neither chip has its alarm flag set.
template <class Chip>
uint8_t interruptFlagsATenthAfterReset(Chip& chip, uint16_t base) {
    chip.reset();
    chip.setVideoMode(VideoMode::PAL);
    for (int cycle = 0; cycle < 110000; cycle += 10) chip.tick(10);
    return chip.readRegister(static_cast<uint16_t>(base + 13));
}

TEST(CIAChecks, NoAlarmFlagATenthAfterReset) {
    CIA1 cia1;
    CIA2 cia2;
    EXPECT_EQ(interruptFlagsATenthAfterReset(cia1, 0xDC00) & 0x04, 0);
    EXPECT_EQ(interruptFlagsATenthAfterReset(cia2, 0xDD00) & 0x04, 0);
}

}  // namespace
