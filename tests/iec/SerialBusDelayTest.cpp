#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "diagnostics/ScratchDir.h"
#include "tests/iec/DriveMachineSupport.h"

namespace {

// A round trip over the serial bus as a C64 program measures it against a 1541: the C64 pulls CLK,
// waits a number of cycles and reads DATA; the drive, polling CLK in a 7-cycle loop, pulls DATA 6
// cycles after the read that saw CLK. The share of answers seen grows by 1/7 a cycle of waiting, and
// where the line through those shares meets 0 (the relative delay) lies 2 cycles plus the lines' own
// delays past the write. Real 1541s measure 2.72 to 3.01 microseconds there (a 1541-II 2.84 to 2.91,
// an old 1541 about 0.1 more, a 1571 0.1 less); with no delay in the lines it would be 2.0 cycles, and
// a 2-bit transfer that reads the port 8 cycles after its partner writes it would lose bits.
struct BusRoundTrip : ::testing::Test {
    static constexpr int kLoops = 700;
    static constexpr double kPalMhz = 0.985248;

    BusRoundTrip() : machine(dir) {}

    // The C64's measuring loop for one delay, at $C000; the count of answers lands in $FB/$FC.
    static std::vector<uint8_t> measuringLoop(int delay) {
        std::vector<uint8_t> code = {0x00, 0xC0,                    // load address
                                     0x78,                          // SEI
                                     0xA9, 0x00, 0x85, 0xFB, 0x85, 0xFC,  // count = 0
                                     0xA9, uint8_t(kLoops & 0xFF), 0x85, 0xFD,
                                     0xA9, uint8_t((kLoops >> 8) + 1), 0x85, 0xFE};
        const size_t loop = code.size();
        // Wait for DATA released, then a few cycles that vary with the loop count.
        for (uint8_t byte : {0xAD, 0x00, 0xDD, 0x10, 0xFB, 0xA9, 0x17, 0x8D, 0x00, 0xDD}) code.push_back(byte);
        if (delay & 1) {
            code.insert(code.end(), {0x24, 0xFF});  // BIT $FF: 3 cycles
            delay -= 3;
        }
        for (int i = 0; i < delay / 2; ++i) code.push_back(0xEA);
        for (uint8_t byte : {0xAE, 0x00, 0xDD,   // LDX $DD00: the 4th cycle reads
                             0xA9, 0x07, 0x8D, 0x00, 0xDD,  // release CLK
                             0x8A, 0x30, 0x06,   // TXA, BMI (DATA still high: no answer)
                             0xE6, 0xFB, 0xD0, 0x02, 0xE6, 0xFC,  // count one
                             0xC6, 0xFD})
            code.push_back(byte);
        // BNE loop; DEC $FE; BNE loop; CLI; then park with $02 set.
        const auto branchBack = [&code, loop] {
            code.push_back(0xD0);
            code.push_back(uint8_t(int(loop) - int(code.size() + 1)));
        };
        branchBack();
        code.insert(code.end(), {0xC6, 0xFE});
        branchBack();
        code.insert(code.end(), {0xA9, 0x01, 0x85, 0x02, 0x4C});
        const uint16_t park = uint16_t(0xC000 + code.size() - 3);
        code.push_back(uint8_t(park & 0xFF));
        code.push_back(uint8_t(park >> 8));
        return code;
    }

    // The drive's answer, at $0500: DATA follows CLK.
    void startDriveEcho() {
        const std::vector<uint8_t> echo = {
            0x78,                    // SEI
            0xA9, 0x1A, 0x8D, 0x02, 0x18,  // DDRB
            0xA2, 0x00, 0xA0, 0x02,  // X: DATA released, Y: DATA pulled
            0x8E, 0x00, 0x18,        // $050A: STX $1800
            0xA9, 0x04,              // LDA #$04 (CLK in)
            0x2C, 0x00, 0x18,        // $050F: BIT $1800
            0xF0, 0xFB,              // BEQ: 7 cycles a look
            0x8C, 0x00, 0x18,        // STY $1800: 6 cycles after the read that saw CLK
            0x2C, 0x00, 0x18,        // $0517: BIT $1800
            0xD0, 0xFB,              // BNE while CLK is pulled
            0x4C, 0x0A, 0x05,
        };
        D1541& drive = *machine.drive();
        std::copy(echo.begin(), echo.end(), drive.memoryMap().ram.begin() + 0x0500);
        drive.processor().pc = 0x0500;
    }

    // The answers seen out of kLoops, for a delay of `delay` cycles from the write to the read.
    int answers(int delay) {
        machine.parts().memory->ram[0x02] = 0;
        EXPECT_TRUE(machine.startPrg(measuringLoop(delay)));
        for (int frame = 0; frame < 200 && machine.parts().memory->ram[0x02] == 0; ++frame) machine.pass();
        EXPECT_EQ(machine.parts().memory->ram[0x02], 1) << "the loop ends";
        return machine.parts().memory->ram[0xFB] | machine.parts().memory->ram[0xFC] << 8;
    }

    ScratchDir dir;
    DriveMachine machine;
};

TEST_F(BusRoundTrip, RelativeDelayIsThatOfARealDrive) {
    ASSERT_GE(machine.bootToReady(), 0);
    machine.parts().mediaManager->disks.attachDisk(8, 1, machine.diskPath);
    ASSERT_NE(machine.drive(), nullptr);
    for (int frame = 0; frame < 20; ++frame) machine.pass();  // the drive's ROM starts up
    machine.parts().memory->write(0xD011, 0x0B);  // no bad lines
    startDriveEcho();
    double sum = 0;
    int points = 0;
    int previous = -1;
    for (int delay = 2; delay <= 11; ++delay) {
        const int seen = answers(delay);
        EXPECT_GE(seen, previous) << "a longer wait sees at least as many answers (" << delay << " cycles)";
        previous = seen;
        const double percent = 100.0 * seen / kLoops;
        if (percent <= 0.0 || percent >= 100.0) continue;
        sum += delay - percent / (100.0 / 7.0 / kPalMhz);
        ++points;
    }
    ASSERT_GE(points, 4);
    const double microseconds = sum / points / kPalMhz;
    EXPECT_GT(microseconds, 2.72);
    EXPECT_LT(microseconds, 3.01);
}

}  // namespace
