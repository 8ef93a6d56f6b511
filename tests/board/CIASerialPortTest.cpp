#include <gtest/gtest.h>

#include "board/CIASerialPort.h"

namespace {

// An output-mode port with a byte written; `underflowEvery` cycles apart timer A underflows.
struct ShiftingOut {
    explicit ShiftingOut(uint8_t byte) {
        port.reset();
        port.writeData(byte, true);
    }
    // Runs cycles; counts the flags that came and the CNT edges the chip drove.
    void run(int cycles, int underflowEvery) {
        for (int cycle = 0; cycle < cycles; ++cycle) {
            if (port.flagCycle()) ++flags;
            const bool before = port.cntOutput;
            port.timerCycle(++sinceUnderflow == underflowEvery, true);
            if (sinceUnderflow == underflowEvery) sinceUnderflow = 0;
            if (!before && port.cntOutput) ++risingEdges;
        }
    }
    CIASerialPort port;
    int sinceUnderflow = 0;
    int flags = 0;
    int risingEdges = 0;
};

// Eight bits are sixteen half bits: eight rising CNT edges, then one serial flag, and the port idles
// with CNT high.
TEST(CIASerialPortUnit, AByteGoesOutAsEightCntPulsesAndOneFlag) {
    ShiftingOut out(0xA5);
    out.run(4 * 40, 4);
    EXPECT_EQ(out.risingEdges, 8);
    EXPECT_EQ(out.flags, 1);
    EXPECT_TRUE(out.port.cntOutput);
    EXPECT_FALSE(out.port.shiftActive);
    out.run(2, 1000);  // past the last underflow's follow-up
    EXPECT_TRUE(out.port.settled());
}

TEST(CIASerialPortUnit, NothingWrittenNothingSent) {
    CIASerialPort port;
    port.reset();
    for (int cycle = 0; cycle < 100; ++cycle) {
        EXPECT_FALSE(port.flagCycle());
        port.timerCycle(cycle % 4 == 0, true);
    }
    EXPECT_TRUE(port.cntOutput);
    EXPECT_FALSE(port.shiftActive);
}

// Input mode: eight rising CNT edges shift a byte in (SP idles high) and complete it.
TEST(CIASerialPortUnit, EightRisingCntEdgesShiftAByteIn) {
    CIASerialPort port;
    port.reset();
    int bytes = 0;
    for (int edge = 0; edge < 8; ++edge) {
        EXPECT_FALSE(port.setCnt(false)) << "a falling edge is not rising";
        ASSERT_TRUE(port.setCnt(true));
        if (port.shiftIn()) ++bytes;
    }
    EXPECT_EQ(bytes, 1);
    EXPECT_EQ(port.sdr, 0xFF);
}

// Leaving output mode while the chip still drives CNT low keeps the byte's flag for the return.
TEST(CIASerialPortUnit, LeavingOutputModeWithCntLowRaisesTheFlagOnReturn) {
    ShiftingOut out(0x00);
    out.run(5, 4);  // the first underflow takes the byte and drives CNT low
    ASSERT_TRUE(out.port.shiftActive);
    ASSERT_FALSE(out.port.cntOutput);
    for (int cycle = 0; cycle < 3; ++cycle) out.port.timerCycle(false, true);  // low, seen three cycles late
    EXPECT_FALSE(out.port.switchMode(false));
    EXPECT_TRUE(out.port.restartFlag);
    EXPECT_TRUE(out.port.switchMode(true)) << "the flag comes when output mode returns";
    EXPECT_FALSE(out.port.restartFlag);
}

}  // namespace
