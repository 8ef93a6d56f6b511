/*
 * Drives the controller through its registers and a tick count, and checks what reaches a fake
 * drive. Registers 1 and 2 take track and sector before a command goes to register 0, which starts
 * a countdown: 500 ticks for type 1 commands, 2000 for the sector transfers and the others that
 * wait. When it runs out, a sector transfer raises DRQ and moves its bytes through register 3,
 * while the rest raise INTRQ. The last tests save the state in the middle of a read and load whole
 * and altered payloads.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "iec/FDC177x.h"
#include "iec/FloppyControllerHost.h"

// The countdown controller against a drive side that serves a pattern and records what it is given.

namespace {

struct FakeHost : FloppyControllerHost {
    bool readSector(int track, unsigned sector, uint8_t* buffer, uint16_t length) override {
        // Counted before the refusal, so a search that fails still shows as a read.
        ++reads;
        if (!sectorsExist) return false;
        // The value depends on track, sector and offset, so a wrong address or index shows up.
        // Track 3, sector 5 starts at 53, and its last byte, 53 + 255 = 308, wraps to 52.
        for (uint16_t i = 0; i < length; ++i) buffer[i] = uint8_t(track * 16 + sector + i);
        return true;
    }
    // Records the call before answering, so a write the drive refuses still leaves its bytes in
    // `written`. That separates a refused write from one that was never attempted.
    bool writeSector(int track, unsigned sector, const uint8_t* buffer, uint16_t length) override {
        writtenTrack = track;
        writtenSector = sector;
        written.assign(buffer, buffer + length);
        return sectorsExist;
    }
    bool isWriteProtected() const override { return protectedDisk; }

    bool sectorsExist = true;
    bool protectedDisk = false;
    int reads = 0;
    int writtenTrack = -1;
    unsigned writtenSector = 0;
    std::vector<uint8_t> written;
};

// Attaches the host once, before the first reset. Tests that call reset again rely on the
// controller keeping that host.
struct Controller : ::testing::Test {
    Controller() {
        fdc.setHost(&host);
        fdc.reset();
    }
    void command(uint8_t value) { fdc.writeRegister(0, value); }

    FakeHost host;
    FDC177x fdc;
};

TEST_F(Controller, ReadSectorOffersItsFirstByteAfterTheSearchAndEndsAfterTheLast) {
    fdc.writeRegister(1, 3);
    fdc.writeRegister(2, 5);
    command(0x80);
    EXPECT_EQ(host.reads, 1) << "the whole sector is taken when the command is given";
    EXPECT_EQ(fdc.status, FDC177x::kBusy);
    fdc.tick(1999);
    EXPECT_FALSE(fdc.drq);
    fdc.tick(1);
    EXPECT_TRUE(fdc.drq);
    EXPECT_EQ(fdc.readRegister(0), FDC177x::kBusy | FDC177x::kDrq);
    // Each read of register 3 takes one byte, and the next is ready without further ticks. The
    // read of byte 255 drops DRQ and raises INTRQ together.
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(fdc.readRegister(3), uint8_t(3 * 16 + 5 + i)) << "byte " << i;
        ASSERT_EQ(fdc.drq, i < 255) << "byte " << i;
        ASSERT_EQ(fdc.intrq, i == 255) << "byte " << i;
    }
    // Looks at the status field instead of reading register 0, because a register read would drop
    // INTRQ before the checks below.
    EXPECT_EQ(fdc.status & (FDC177x::kBusy | FDC177x::kDrq), 0);
    EXPECT_EQ(fdc.readRegister(3), uint8_t(3 * 16 + 5 + 255)) << "past the end the data register";
    EXPECT_TRUE(fdc.intrqFlag());
    fdc.readRegister(0);
    EXPECT_FALSE(fdc.intrqFlag()) << "a status read drops INTRQ";
}

TEST_F(Controller, ReadSectorWithoutTheSectorOrTheDrive) {
    host.sectorsExist = false;
    // Bit 0x80 is set beforehand to show that a failed command adds its error bit without clearing
    // this one.
    fdc.status = 0x80;
    command(0x80);
    EXPECT_TRUE(fdc.intrq);
    EXPECT_EQ(fdc.status, 0x80 | FDC177x::kRecordNotFound);
    fdc.tick(5);
    EXPECT_EQ(fdc.status, 0x80 | FDC177x::kRecordNotFound);
    EXPECT_EQ(fdc.readRegister(3), 0x00) << "no data is offered";

    // With no host attached the search fails as it does when the host has no sector. The low bits
    // of 0x83 are cleared, 0x80 stays, and INTRQ comes without a tick.
    FDC177x alone;
    alone.reset();
    alone.status = 0x83;
    alone.writeRegister(0, 0x80);
    EXPECT_EQ(alone.status, 0x80 | FDC177x::kRecordNotFound);
    EXPECT_TRUE(alone.intrq);
}

TEST_F(Controller, WriteSectorCommitsAfterTheLastByte) {
    struct Case {
        const char* name;
        bool protectedDisk;
        bool sectorsExist;
        uint8_t statusAfter;
        bool written;
    };
    const Case cases[] = {
        {"written", false, true, 0x00, true},
        {"write-protected", true, true, FDC177x::kWriteProtect, false},
        {"refused by the drive", false, false, FDC177x::kRecordNotFound, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place, so the pointer the controller got in the fixture stays valid while
        // the record of the previous case is wiped.
        host = FakeHost{};
        host.protectedDisk = c.protectedDisk;
        host.sectorsExist = c.sectorsExist;
        fdc.reset();
        fdc.writeRegister(1, 7);
        fdc.writeRegister(2, 2);
        command(0xA0);
        fdc.tick(2000);
        ASSERT_TRUE(fdc.drq);
        // All 256 bytes are accepted even on a protected disk. The outcome appears only with the
        // last one: INTRQ rises, and the status tells success, protection or refusal.
        for (int i = 0; i < 256; ++i) {
            EXPECT_FALSE(fdc.intrq);
            fdc.writeRegister(3, uint8_t(i ^ 0x5A));
        }
        EXPECT_TRUE(fdc.intrq);
        EXPECT_FALSE(fdc.drq);
        EXPECT_EQ(fdc.status, c.statusAfter);
        EXPECT_EQ(!host.written.empty(), c.written);
        if (c.written) {
            EXPECT_EQ(host.writtenTrack, 7);
            EXPECT_EQ(host.writtenSector, 2u);
            ASSERT_EQ(host.written.size(), 256u);
            EXPECT_EQ(host.written[17], uint8_t(17 ^ 0x5A));
        }
    }
}

TEST_F(Controller, TypeOneCommandsSetTheTrackRegisterAtOnce) {
    struct Case {
        uint8_t command;
        uint8_t trackBefore;
        uint8_t trackAfter;
    };
    // A step reaches the register only with the update flag (bit 4), as the data sheet has it.
    const Case cases[] = {
        {0x00, 30, 0},   // restore
        {0x10, 30, 12},  // seek to the data register
        {0x40, 30, 30},  // step in leaves it
        {0x50, 30, 31},  // step in with update
        {0x5C, 30, 31},  // step in with update, other bits
        {0x60, 30, 30},  // step out leaves it
        {0x70, 30, 29},  // step out with update
        {0x70, 0, 0},    // not below track 0
        {0x20, 30, 30},  // step leaves it
        {0x30, 30, 31},  // step with update: inwards after a reset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command $" << std::hex << int(c.command));
        fdc.reset();
        fdc.writeRegister(1, c.trackBefore);
        // The data register is the seek target, so only the 0x10 case should end on 12.
        fdc.writeRegister(3, 12);
        command(c.command);
        // The track register already holds its final value here, before any tick; the countdown
        // delays only the end of the command.
        EXPECT_EQ(fdc.track, c.trackAfter);
        EXPECT_EQ(fdc.status & FDC177x::kBusy, FDC177x::kBusy);
        fdc.tick(499);
        EXPECT_FALSE(fdc.intrq);
        fdc.tick(1);
        EXPECT_TRUE(fdc.intrq);
        EXPECT_EQ(fdc.status, c.trackAfter == 0 ? FDC177x::kTrack0 : 0);
    }
}

TEST_F(Controller, ForceInterruptAndTheOtherCommands) {
    // Force Interrupt ends at once, without a countdown, and clears the busy bit while 0x80 stays.
    fdc.status = 0x81;
    command(0xD0);
    EXPECT_EQ(fdc.status, 0x80);
    EXPECT_TRUE(fdc.intrq);
    // These commands run the full 2000 ticks and end with INTRQ but no DRQ. 0x90 lies in the same
    // type 2 range as Read Sector, yet it must not ask the host for a sector either.
    for (uint8_t value : {uint8_t(0xC0), uint8_t(0xE0), uint8_t(0xF0), uint8_t(0x90)}) {
        SCOPED_TRACE(int(value));
        fdc.reset();
        command(value);
        fdc.tick(1999);
        EXPECT_FALSE(fdc.intrq);
        fdc.tick(1);
        EXPECT_TRUE(fdc.intrq);
        EXPECT_EQ(fdc.status & (FDC177x::kBusy | FDC177x::kDrq), 0);
    }
    EXPECT_EQ(host.reads, 0) << "only Read Sector takes bytes";
}

// A counted plain Step goes the way the last step or seek went, counted or not, and a payload keeps
// that direction.
TEST_F(Controller, CountedStepFollowsTheLastDirection) {
    struct Case {
        uint8_t previous;
        uint8_t trackAfter;
    };
    // From track 30, 0x70 steps out to 29 and the plain step goes on to 28. 0x60 leaves the
    // register at 30 but still sets the direction, giving 29. The seek to 12 moves outwards, so
    // the step after it gives 11.
    const Case cases[] = {{0x70, 28}, {0x60, 29}, {0x50, 32}, {0x40, 31}, {0x10, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "after $" << std::hex << int(c.previous));
        fdc.reset();
        fdc.writeRegister(1, 30);
        fdc.writeRegister(3, 12);
        command(c.previous);
        // Lets the first command finish before the plain step is given.
        fdc.tick(500);
        command(0x30);
        EXPECT_EQ(fdc.track, c.trackAfter);
    }
}

// Checks both ends of each range; type 3 covers two of them, on either side of the Force Interrupt
// range 0xD0 to 0xDF.
TEST(EarlyFDC177x, CommandTypes) {
    const std::pair<uint8_t, uint8_t> cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, 2}, {0xBF, 2}, {0xC0, 3},
                                                 {0xCF, 3}, {0xD0, 4}, {0xDF, 4}, {0xE0, 3}, {0xFF, 3}};
    for (const auto& [value, type] : cases) EXPECT_EQ(FDC177x::commandType(value), type) << int(value);
}

// Serialises the whole controller, so comparing two payloads compares all the state that is saved.
std::vector<uint8_t> payloadOf(const FDC177x& fdc) {
    StateWriter writer;
    fdc.saveState(writer);
    return writer.buffer();
}

bool loadPayload(FDC177x& fdc, const std::vector<uint8_t>& bytes) {
    StateReader reader;
    reader.loadBuffer(bytes);
    return fdc.loadState(reader);
}

TEST_F(Controller, PayloadKeepsTheTransferAndRefusesBadLengths) {
    fdc.writeRegister(1, 9);
    command(0x80);
    fdc.tick(2000);
    // Ten reads leave the index at 10, in the middle of the sector, so the payload has to carry
    // both the buffered bytes and the position.
    for (int i = 0; i < 10; ++i) fdc.readRegister(3);
    const std::vector<uint8_t> saved = payloadOf(fdc);
    // version, six registers, length, index, four flags, countdown, count, the byte vector, the step
    // direction.
    ASSERT_EQ(saved.size(), 4u + 6 + 2 + 2 + 4 + 4 + 4 + 4 + 256 + 1);

    // The copy has no host. It can finish the read because the sector's bytes travel in the
    // payload.
    FDC177x copy;
    copy.reset();
    ASSERT_TRUE(loadPayload(copy, saved));
    EXPECT_EQ(payloadOf(copy), saved);
    EXPECT_EQ(copy.readRegister(3), uint8_t(9 * 16 + 10)) << "the read goes on where it stopped";

    // A payload of version 2 kept only the index's low byte: it still loads.
    std::vector<uint8_t> older = saved;
    older[0] = 2;
    // Byte 13 is the high half of the index. It is zero for index 10, so dropping it loses
    // nothing, and the next byte read is still 9 * 16 + 10 = 154.
    older.erase(older.begin() + 13);
    FDC177x fromOlder;
    fromOlder.reset();
    ASSERT_TRUE(loadPayload(fromOlder, older));
    EXPECT_EQ(fromOlder.readRegister(3), uint8_t(9 * 16 + 10));

    // Offsets: the length at 10, the index at 12, the countdown at 18, the announced count at 22.
    auto patched = [&saved](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> out = saved;
        std::copy(bytes.begin(), bytes.end(), out.begin() + ptrdiff_t(at));
        return out;
    };
    struct Refusal {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Limits are tested just past the edge: index 257 in a 256-byte sector, or an announced count
    // of 255 before a vector of 256 bytes.
    const Refusal refusals[] = {
        {"version 4", patched(0, {4})},
        {"version 0", patched(0, {0})},
        {"step direction 2", patched(saved.size() - 1, {2})},
        {"sector length 0", patched(10, {0, 0})},
        {"sector length 1025", patched(10, {0x01, 0x04})},
        {"count above 1024", patched(22, {0x01, 0x04, 0, 0})},
        {"count unlike the vector", patched(22, {0xFF, 0, 0, 0})},
        {"countdown no command sets", patched(18, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"index past the sector", patched(12, {0x01, 0x01})},
        {"cut short", std::vector<uint8_t>(saved.begin(), saved.end() - 1)},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        FDC177x target;
        target.reset();
        // Track 44 differs from the 9 in the saved payload, so a load that stored some registers
        // before refusing would be noticed.
        target.writeRegister(1, 44);
        const std::vector<uint8_t> before = payloadOf(target);
        EXPECT_FALSE(loadPayload(target, r.bytes));
        EXPECT_EQ(payloadOf(target), before) << "a refused payload changes nothing";
    }
}

}  // namespace
