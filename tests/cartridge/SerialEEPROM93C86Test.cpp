/*
 * Drives the SerialEEPROM93C86 model pin by pin: chip select goes high, a 14-bit frame is clocked
 * in, then data is clocked in or out. A frame is a start bit, two opcode bits and eleven address
 * bits, highest bit first, which reaches 2048 byte cells. Writes need an EWEN frame first, and the
 * enable outlasts a deselect. Further tests cover the line timing and how saved state and raw
 * contents load back.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cartridge/SerialEEPROM93C86.h"
#include "tests/cartridge/EepromCommandCases.h"

namespace {

// Drives the device as a program does: chip select high, each bit put on data in and clocked.
struct Wire {
    SerialEEPROM93C86 device;

    void select() { device.setChipSelect(true); }
    void deselect() { device.setChipSelect(false); }
    void bit(bool level) {
        // Data in must be set before the rising edge that samples it. The clock returns low so
        // that the next bit makes a rising edge again.
        device.setDataIn(level);
        device.setClock(true);
        device.setClock(false);
    }
    void bits(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bit(((value >> i) & 1) != 0);
    }
    // One selection: the first `frameBits` bits of the frame (and the data byte), then deselect.
    void command(uint32_t frame, int dataBits = 0, uint8_t data = 0, int frameBits = 14) {
        select();
        // Keeps the leading bits of the frame: with frameBits 10 the shift is 4, and the last four
        // address bits are not sent.
        bits(frame >> (14 - frameBits), frameBits);
        if (dataBits > 0) bits(data, dataBits);
        deselect();
    }
    // $3000 is the start bit and opcode 10; the address must stay below 2048 or it would run into
    // the opcode. Each data bit is sampled after the rising edge, and further bytes follow in the
    // same selection without a new frame.
    std::vector<uint8_t> read(uint16_t address, int count, bool* dummy = nullptr) {
        select();
        bits(0x3000u | address, 14);
        if (dummy != nullptr) *dummy = device.dataOut();
        std::vector<uint8_t> bytes;
        for (int n = 0; n < count; ++n) {
            uint8_t value = 0;
            for (int i = 0; i < 8; ++i) {
                device.setClock(true);
                value = static_cast<uint8_t>(value << 1 | (device.dataOut() ? 1 : 0));
                device.setClock(false);
            }
            bytes.push_back(value);
        }
        deselect();
        return bytes;
    }
};

using namespace eepromcases;

TEST(SerialEEPROM93C86, CommandsAgainstTheDatasheet) {
    for (const Case& c : commandCases()) {
        SCOPED_TRACE(c.name);
        Wire wire;
        for (const Step& s : c.steps) wire.command(s.frame, s.withData ? 8 : 0, s.data, s.frameBits);
        bool dummy = true;
        EXPECT_EQ(wire.read(c.readFrom, static_cast<int>(c.expected.size()), &dummy), c.expected);
        EXPECT_FALSE(dummy) << "the dummy 0 follows A0 at once";
    }
}

// Zeros clocked before the start bit are not part of the frame: the commands run as without them.
TEST(SerialEEPROM93C86, ZerosBeforeTheStartBitAreIgnored) {
    // 20 zeros are longer than a whole frame, so a device that counted them would be out of step.
    for (int zeros : {1, 3, 20}) {
        SCOPED_TRACE(zeros);
        Wire wire;
        const auto withZeros = [&](uint32_t frame, int dataBits, uint8_t data) {
            wire.select();
            wire.bits(0, zeros);
            wire.bits(frame, 14);
            if (dataBits > 0) wire.bits(data, dataBits);
            wire.deselect();
        };
        withZeros(0x2600, 0, 0);        // EWEN
        withZeros(0x2800 | 0x123, 8, 0xA5);  // WRITE $123
        EXPECT_EQ(wire.read(0x123, 1), std::vector<uint8_t>{0xA5});
        wire.select();
        wire.bits(0, zeros);
        wire.bits(0x3000u | 0x123, 14);  // READ
        EXPECT_FALSE(wire.device.dataOut());  // the dummy 0
        uint8_t value = 0;
        for (int i = 0; i < 8; ++i) {
            wire.device.setClock(true);
            value = static_cast<uint8_t>(value << 1 | (wire.device.dataOut() ? 1 : 0));
            wire.device.setClock(false);
        }
        wire.deselect();
        EXPECT_EQ(value, 0xA5);
    }
}

TEST(SerialEEPROM93C86, ChipSelectDroppedMidFrameDiscardsItAndKeepsTheEnable) {
    Wire wire;
    wire.command(kEwen);
    wire.select();
    wire.bits(writeFrame(9) >> 4, 10);  // part of a frame
    wire.deselect();
    // No second EWEN is sent, so this write lands only if the enable outlived the dropped frame.
    wire.command(writeFrame(9), 8, 0x66);
    EXPECT_EQ(wire.read(9, 1), std::vector<uint8_t>{0x66});
}

TEST(SerialEEPROM93C86, ReadsReadyAfterAWriteAndBusyWhileAFrameComesIn) {
    Wire wire;
    wire.command(kEwen);
    // The device stays selected after the data byte because the ready level shows only while it is
    // selected.
    wire.select();
    wire.bits(writeFrame(1), 14);
    wire.bits(0xAB, 8);
    EXPECT_TRUE(wire.device.dataOut()) << "a write finishes at once";
    wire.bit(true);
    EXPECT_FALSE(wire.device.dataOut()) << "a frame bit is in";
    wire.deselect();
    EXPECT_FALSE(wire.device.dataOut());
}

TEST(SerialEEPROM93C86, SetLinesSamplesTheOldDataLevel) {
    SerialEEPROM93C86 device;
    // The arguments are select, clock and data. The first sampled bit has to be a 1, since zeros
    // before a start bit are not counted.
    device.setLines(true, false, true);
    device.setLines(true, true, false);  // rising clock with new data 0: samples the old 1
    EXPECT_EQ(device.shiftIn & 1u, 1u);
    EXPECT_EQ(device.bitCount, 1u);
    device.setLines(true, false, false);
    device.setLines(true, true, true);  // and with new data 1 the old 0
    EXPECT_EQ(device.shiftIn & 1u, 0u);
    EXPECT_EQ(device.bitCount, 2u);
}

TEST(SerialEEPROM93C86, StateRoundTripsAndRefusesAnAddressPastTheCells) {
    Wire wire;
    wire.command(kEwen);
    wire.command(writeFrame(12), 8, 0x77);
    StateWriter writer;
    wire.device.saveState(writer);
    StateReader reader;
    reader.loadBuffer(writer.buffer());
    SerialEEPROM93C86 copy;
    ASSERT_TRUE(copy.loadState(reader));
    StateWriter again;
    copy.saveState(again);
    EXPECT_EQ(again.buffer(), writer.buffer());

    // The last cell is 2047. The load must refuse before it copies cells: cell 12 is $77 in the
    // chunk and stays $FF in the target.
    copy.address = 3000;
    StateWriter bad;
    copy.saveState(bad);
    StateReader badReader;
    badReader.loadBuffer(bad.buffer());
    SerialEEPROM93C86 target;
    EXPECT_FALSE(target.loadState(badReader));
    EXPECT_EQ(target.cells[12], 0xFF);
}

TEST(SerialEEPROM93C86, ContentsStreamAndShortInputLeavesTheRestBlank) {
    SerialEEPROM93C86 device;
    device.cells[0] = 1;
    std::stringstream stream;
    ASSERT_TRUE(device.writeContents(stream));
    EXPECT_EQ(stream.str().size(), 2048u);
    // 1000 bytes fill cells 0 to 999. Running out of input is not an error.
    std::istringstream shortInput(std::string(1000, '\x22'));
    SerialEEPROM93C86 target;
    EXPECT_TRUE(target.readContents(shortInput));
    EXPECT_EQ(target.cells[999], 0x22);
    EXPECT_EQ(target.cells[1000], 0xFF);
}

}  // namespace
