// The register log through its own interface: what a line latches, the write logs by line and frame,
// and a register at a position of the line being run.
#include <gtest/gtest.h>

#include "video/VicRegisterLog.h"

namespace {

constexpr int kLines = 312;
constexpr int kLine = 100;

} // namespace

// Cycle 0 latches the bits the line uses ($D011 without the compare bit, XSCROLL/CSEL/MCM, $D018
// without its unused bit); the first cycle of the bad-line hold latches the next line's whole bytes.
TEST(VicRegisterLog, LineLatchKeepsTheBitsTheLineUses) {
    VicRegisterLog registerLog;
    registerLog.resetLines(kLines);
    EXPECT_EQ(registerLog.latchedD011(7), 0x1B);
    EXPECT_EQ(registerLog.latchedD016(7), 0x08);
    EXPECT_EQ(registerLog.latchedD018(7), 0x14);
    VicRegisterFile registers;
    registers.d011 = 0xFF;
    registers.d016 = 0xFF;
    registers.d018 = 0xFF;
    registerLog.latchLine(kLine, registers);
    EXPECT_EQ(registerLog.latchedD011(kLine), 0x7F);
    EXPECT_EQ(registerLog.latchedD016(kLine), 0x1F);
    EXPECT_EQ(registerLog.latchedD018(kLine), 0xFE);
    registerLog.latchNextLine(kLine + 1, registers);
    EXPECT_EQ(registerLog.latchedD011(kLine + 1), 0x7F);
    EXPECT_EQ(registerLog.latchedD016(kLine + 1), 0xFF);
    EXPECT_EQ(registerLog.latchedD018(kLine + 1), 0xFF);
    registerLog.maskLatches();
    EXPECT_EQ(registerLog.latchedD018(kLine + 1), 0xFE);
}

// The logs keep a change only when it changes the register, mark the line of a CSEL change, hand each
// line its own writes (the tail of the log) and start over with a frame, the old changes kept as the
// previous frame's.
TEST(VicRegisterLog, WriteLogsByLineAndFrame) {
    VicRegisterLog registerLog;
    registerLog.resetLines(kLines);
    registerLog.logChange(VicChangeKind::D016, 10, 20, 0xD016, 0x08, 0x08);
    EXPECT_TRUE(registerLog.changes().empty()) << "unchanged";
    registerLog.logChange(VicChangeKind::D016, 10, 20, 0xD016, 0x08, 0x18);
    registerLog.logChange(VicChangeKind::D018, 11, 5, 0xD018, 0x14, 0x16);
    registerLog.logChange(VicChangeKind::D011, 11, 6, 0xD011, 0x1B, 0x3B);
    EXPECT_FALSE(registerLog.cselChangedOn(11));
    registerLog.logChange(VicChangeKind::D016, 11, 7, 0xD016, 0x18, 0x10);
    registerLog.logX(11, 7, 0xD000, 1, 2);
    registerLog.logColour(11, 8, 0xD020, 1, 1);
    registerLog.logMask(VicRegisterLog::MaskRegister::D015, 11, 9, 0, 1);
    EXPECT_EQ(registerLog.lineChanges(11).size(), 3u);
    EXPECT_EQ(registerLog.lineChanges(10).size(), 0u) << "only the last line's entries are the log's tail";
    EXPECT_EQ(registerLog.lineXWrites(11).size(), 1u);
    EXPECT_EQ(registerLog.colorWrites().size(), 1u) << "a colour write is logged as made";
    EXPECT_EQ(registerLog.maskWrites(VicRegisterLog::MaskRegister::D015).size(), 1u);
    EXPECT_TRUE(registerLog.cselChangedOn(11));

    registerLog.frameStart();
    EXPECT_TRUE(registerLog.changes().empty());
    EXPECT_TRUE(registerLog.colorWrites().empty());
    EXPECT_TRUE(registerLog.lineXWrites(11).empty());
    EXPECT_TRUE(registerLog.maskWrites(VicRegisterLog::MaskRegister::D015).empty());
    EXPECT_EQ(registerLog.previousChanges().size(), 4u);
    EXPECT_FALSE(registerLog.cselChangedOn(11));
    EXPECT_EQ(registerLog.d018At(11, 383, true, 0x14), 0x16);
    EXPECT_EQ(registerLog.d018At(11, 383, false, 0x14), 0x14);
}

// The g-access of cycle c sees BMM and ECM as a write logged before c leaves them (the write lands in
// phi2 of c - 1, after that cycle's g-access); a BMM clear logged before c makes c's g-access the
// mixed one. valueAt gives $D016/$D018 at a frame x of the line being run.
TEST(VicRegisterLog, GAccessSeesTheModeBitsFromTheWritesCycle) {
    VicRegisterLog registerLog;
    VicRegisterFile registers;
    registers.d011 = 0x3B;
    registerLog.resetLines(kLines);
    registerLog.latchLine(kLine, registers);
    registerLog.logChange(VicChangeKind::D011, kLine, 30, 0xD011, 0x3B, 0x5B);
    registerLog.logChange(VicChangeKind::D018, kLine, 30, 0xD018, 0x14, 0x18);
    EXPECT_EQ(registerLog.modeFetchBits(kLine, 29, 0x3B), 0x20);
    EXPECT_EQ(registerLog.modeFetchBits(kLine, 30, 0x3B), 0x40);
    EXPECT_FALSE(registerLog.bitmapEndsInFetch(kLine, 29));
    EXPECT_TRUE(registerLog.bitmapEndsInFetch(kLine, 30));
    EXPECT_FALSE(registerLog.bitmapEndsInFetch(kLine, 31));
    EXPECT_EQ(registerLog.valueAt(VicChangeKind::D018, 0x14, kLine, 8 * 30 - 94), 0x14);
    EXPECT_EQ(registerLog.valueAt(VicChangeKind::D018, 0x14, kLine, 8 * 30 - 93), 0x18);
}
