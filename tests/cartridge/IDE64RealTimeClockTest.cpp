/*
 * Drives the IDE64 clock on its own, both through direct register calls and through the one-bit
 * serial line, and checks its persistent file and its state payload. A serial transfer raises chip
 * enable, sends a command byte, then moves data bits; lowering and raising enable again starts the
 * next command. The load tests damage a good block a little at a time and expect a refusal to
 * leave the target as it was.
 */
#include <gtest/gtest.h>

#include "cartridge/IDE64RealTimeClock.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "tests/cartridge/IDE64TestImage.h"
#include "tests/diagnostics/ScratchDir.h"

namespace {

// The serial line as the C64 drives it: one $DE5F access per bit, least significant bit first.
void sendByte(IDE64RealTimeClock& clock, uint8_t value) {
    for (int bit = 0; bit < 8; ++bit) clock.writeData(static_cast<uint8_t>((value >> bit) & 1));
}

// A valid read carries its bit in bit 0 with the upper seven bits set. Anything else gives -1,
// which matches no expected byte. An idle line reads as $FF, the same as a real $FF byte.
int receiveByte(IDE64RealTimeClock& clock) {
    int value = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const uint8_t line = clock.readData();
        if ((line & 0xFE) != 0xFE) return -1;
        value |= (line & 1) << bit;
    }
    return value;
}

TEST(IDE64RealTimeClock, RegistersInBcd) {
    IDE64RealTimeClock clock;
    EXPECT_EQ(clock.readClockRegister(0), 0x00);
    EXPECT_EQ(clock.readClockRegister(3), 0x01);
    EXPECT_EQ(clock.readClockRegister(6), 0x00);
    EXPECT_EQ(clock.yearValue(), 2000);
    const struct {
        int index;
        uint8_t written;
        uint8_t readBack;
    } cases[] = {
        {6, 0x25, 0x25}, {2, 0x92, 0x92}, {2, 0xB1, 0xB1}, {2, 0x23, 0x23}, {0, 0xD9, 0xD9},
        {4, 0x12, 0x12}, {5, 0x07, 0x07}, {7, 0xFF, 0x80}, {9, 0x12, 0xFF},
    };
    for (const auto& c : cases) {
        // The row that writes $FF to register 7 turns write protection on, so it is cleared here
        // before it can affect the next row. That register keeps only bit 7, hence the $80 read
        // back.
        clock.writeClockRegister(7, 0x00);
        clock.writeClockRegister(c.index, c.written);
        EXPECT_EQ(clock.readClockRegister(c.index), c.readBack) << "register " << c.index;
    }
    EXPECT_EQ(clock.yearValue(), 2025);
}

TEST(IDE64RealTimeClock, WriteProtectGuardsEverythingButTheControlRegister) {
    IDE64RealTimeClock clock;
    clock.writeClockRegister(1, 0x15);
    clock.writeClockRegister(7, 0x80);
    clock.writeClockRegister(1, 0x30);
    EXPECT_EQ(clock.readClockRegister(1), 0x15);
    clock.setChipEnable(true);
    sendByte(clock, 0xC0);  // RAM byte 0, write
    sendByte(clock, 0x42);
    EXPECT_EQ(clock.ramByte(0), 0xFF);
    // Register 7 accepts writes even while protection is on; otherwise nothing could lift it.
    clock.writeClockRegister(7, 0x00);
    clock.writeClockRegister(1, 0x30);
    EXPECT_EQ(clock.readClockRegister(1), 0x30);
}

TEST(IDE64RealTimeClock, SerialTransfers) {
    IDE64RealTimeClock clock;
    clock.writeClockRegister(0, 0x42);
    clock.writeClockRegister(1, 0x59);
    EXPECT_EQ(clock.readData(), 0xFF) << "enable low";

    clock.setChipEnable(true);
    // $BF is bit 7 (valid command), bit 6 clear (clock, not RAM), address 31 (burst) and bit 0 set
    // (read). With bit 6 set, $FE and $FF below are the RAM burst write and read.
    sendByte(clock, 0xBF);  // clock burst read
    for (int reg = 0; reg < 8; ++reg) EXPECT_EQ(receiveByte(clock), clock.readClockRegister(reg)) << reg;
    EXPECT_EQ(clock.readData(), 0xFF);

    // A RAM burst write, then the same bytes back through a RAM burst read.
    clock.setChipEnable(false);
    clock.setChipEnable(true);
    sendByte(clock, 0xFE);
    for (int i = 0; i < 31; ++i) sendByte(clock, static_cast<uint8_t>(i * 3));
    clock.setChipEnable(false);
    clock.setChipEnable(true);
    sendByte(clock, 0xFF);
    for (int i = 0; i < 31; ++i) EXPECT_EQ(receiveByte(clock), i * 3) << "RAM " << i;
    EXPECT_EQ(clock.readData(), 0xFF);

    // Single reads: address 9 finishes at once; a command without bit 7 silences the line.
    clock.setChipEnable(false);
    clock.setChipEnable(true);
    sendByte(clock, 0x80 | (9 << 1) | 1);
    EXPECT_EQ(receiveByte(clock), 0xFF);
    clock.setChipEnable(false);
    clock.setChipEnable(true);
    sendByte(clock, 0x03);
    // This would be a valid minutes read, but the bad command before it silences the line until
    // enable is cycled, so it is not taken as a command.
    sendByte(clock, 0x83);
    EXPECT_EQ(clock.readData(), 0xFF);
    clock.setChipEnable(false);
    clock.setChipEnable(true);
    sendByte(clock, 0x83);  // minutes
    EXPECT_EQ(receiveByte(clock), 0x59);
}

TEST(IDE64RealTimeClock, PersistentBlock) {
    ScratchDir dir;
    const std::string path = dir.file("clock.cartpersist");
    IDE64RealTimeClock clock;
    // A missing file counts as success and leaves the defaults in place.
    EXPECT_TRUE(clock.loadPersistent(dir.file("missing")));
    EXPECT_EQ(clock.ramByte(5), 0xFF);
    clock.writeClockRegister(6, 0x25);
    clock.writeClockRegister(2, 0x92);
    clock.setChipEnable(true);
    sendByte(clock, 0xC0 | (4 << 1));
    sendByte(clock, 0x5A);
    ASSERT_TRUE(clock.savePersistent(path));

    const std::string block = readWholeFile(path);
    // RAM starts at byte 22 and has 31 cells: 22 + 31 = 53.
    ASSERT_EQ(block.size(), 53u);
    EXPECT_EQ(block.substr(0, 8), "IDE64RTC");
    EXPECT_EQ(block[8], 1);
    EXPECT_EQ(static_cast<uint8_t>(block[15]) | static_cast<uint8_t>(block[16]) << 8, 0x07E9);
    // Hours were written as $92: bit 7 is the 12-hour flag, stored at byte 20, and BCD $12 is
    // stored here as plain 12.
    EXPECT_EQ(block[11], 12);
    EXPECT_EQ(block[20], 1);
    EXPECT_EQ(static_cast<uint8_t>(block[22 + 4]), 0x5A);

    IDE64RealTimeClock restored;
    ASSERT_TRUE(restored.loadPersistent(path));
    EXPECT_EQ(restored.yearValue(), 2025);
    EXPECT_EQ(restored.readClockRegister(2), 0x92);
    EXPECT_EQ(restored.ramByte(4), 0x5A);

    struct Damage {
        const char* name;
        size_t offset;
        char value;
        size_t length;
    };
    const Damage damages[] = {
        {"clockHalt 2", 19, 2, 53}, {"pm 7", 21, 7, 53}, {"magic", 0, 'X', 53}, {"version 2", 8, 2, 53},
        {"short file", 0, 'I', 40},
    };
    // The short-file row writes 'I' over the 'I' already there, so its only damage is the cut to
    // 40 bytes.
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::string damaged = block;
        damaged[d.offset] = d.value;
        writeWholeFile(path, damaged.substr(0, d.length));
        IDE64RealTimeClock target;
        // A value set only in the target shows whether a refused load overwrites or resets its
        // registers.
        target.writeClockRegister(1, 0x33);
        EXPECT_FALSE(target.loadPersistent(path));
        EXPECT_EQ(target.readClockRegister(1), 0x33);
        EXPECT_EQ(target.yearValue(), 2000);
        EXPECT_EQ(target.ramByte(4), 0xFF);
    }
}

TEST(IDE64RealTimeClock, PayloadRoundTripAndRefusals) {
    IDE64RealTimeClock clock;
    clock.writeClockRegister(6, 0x25);
    clock.setChipEnable(true);
    sendByte(clock, 0xBF);
    receiveByte(clock);
    // Stopping inside a byte makes the payload carry a live bit count and burst index, not just
    // idle values.
    clock.readData();  // one bit into register 1
    const auto saved = savePayload(clock);
    ASSERT_EQ(saved.size(), 56u);

    IDE64RealTimeClock copy;
    ASSERT_TRUE(loadPayload(copy, saved));
    EXPECT_EQ(savePayload(copy), saved);
    EXPECT_EQ(copy.yearValue(), 2025);

    // Offsets: 14 serial state, 17 bitCount, 18 burstIndex, 20 address, 10-13 and 21-24 flags.
    const struct {
        const char* name;
        std::vector<std::pair<size_t, uint8_t>> bytes;
        bool accepted;
    } cases[] = {
        {"bitCount 200", {{17, 200}}, false},
        {"bitCount 8 while sending", {{14, 1}, {17, 8}}, false},
        {"bitCount 8 when finished", {{14, 3}, {17, 8}}, true},
        {"bitCount 9 when finished", {{14, 3}, {17, 9}}, false},
        {"serial state 4", {{14, 4}}, false},
        {"burstIndex 32", {{18, 32}}, false},
        {"address 32", {{20, 32}}, false},
        {"clockHalt 2", {{10, 2}}, false},
        {"burst flag 2", {{23, 2}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto damaged = saved;
        // A bit count of 8 is accepted only in serial state 3, where the transfer is finished;
        // while sending, it must stay below 8. Addresses and burst indexes end at 31, and flags
        // must be 0 or 1.
        for (const auto& [offset, value] : c.bytes) damaged[offset] = value;
        IDE64RealTimeClock target;
        const auto before = savePayload(target);
        EXPECT_EQ(loadPayload(target, damaged), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(savePayload(target), damaged);
            // These results are not compared; the calls just run the line on from the highest
            // accepted bit count.
            receiveByte(target);
            target.writeData(1);
        } else {
            EXPECT_EQ(savePayload(target), before);
        }
    }
    IDE64RealTimeClock target;
    EXPECT_FALSE(loadPayload(target, {saved.begin(), saved.end() - 1}));
}

}  // namespace
