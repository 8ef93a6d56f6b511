/*
 * Drives the IDE64's ATA controller through its register window, with an image file on device 0
 * and nothing in device 1. A typical test fills the address registers, issues a command, then
 * checks status and moves 512-byte blocks through the data register. Sector contents are computed
 * from sector number and offset, so a block can be matched to the sector it should come from.
 * Other tests work the registers and latch directly, reset the drive in mid-transfer, and save and
 * load the controller's payload.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "tests/cartridge/IDE64TestImage.h"

namespace {

constexpr uint32_t kSectors = 2016;

// Members are built in declaration order: the folder and path must exist before the image is
// written, and SetUp loads it afterwards. The controller is given pointers to the devices, so they
// are declared before it and outlive it.
struct AtaRig : ::testing::Test {
    ScratchDir dir;
    std::string path = dir.file("disk.hdd");
    std::string original = writeIde64Image(path, kSectors);
    IDE64ImageDevice device0;
    IDE64ImageDevice device1;
    IDE64ATAController ata;
    AtaBus bus{ata};

    void SetUp() override {
        ASSERT_TRUE(device0.loadFromFile(path, false));
        ata.attachDevice(0, &device0);
        ata.attachDevice(1, &device1);
        // The reset follows the attaching because the status it leaves depends on the device: with
        // no image it reads $00.
        ata.reset();
    }
    // Words lie low byte first in the block: bytes $10 $00 at word 3 give 16.
    uint16_t word(const std::vector<uint8_t>& block, int w) const {
        return static_cast<uint16_t>(block[static_cast<size_t>(w) * 2] | block[static_cast<size_t>(w) * 2 + 1] << 8);
    }
    // A string field as the host sees it: the first character of each pair in the high byte.
    std::string ataString(const std::vector<uint8_t>& block, int firstWord, int words) const {
        // "IDE6" lies in the block as D, I, 6, E, so each pair is taken back to front.
        std::string text;
        for (int w = firstWord; w < firstWord + words; ++w) {
            text += static_cast<char>(block[static_cast<size_t>(w) * 2 + 1]);
            text += static_cast<char>(block[static_cast<size_t>(w) * 2]);
        }
        return text;
    }
    std::vector<uint8_t> pattern(uint32_t lba) const {
        std::vector<uint8_t> bytes(512);
        for (uint32_t i = 0; i < 512; ++i) bytes[i] = ide64Pattern(lba, i);
        return bytes;
    }
};

TEST_F(AtaRig, IdentifyDescribesTheImageInAtaOrderAndThenGoesIdle) {
    bus.setRegister(6, 0xA0);
    bus.command(0xEC);
    // $58 is ready with data waiting (DRQ, $08). Reading the whole block drops that bit, which
    // leaves the $50 checked at the end.
    EXPECT_EQ(bus.status(), 0x58);
    const auto block = bus.readBlock();
    EXPECT_EQ(word(block, 0), 0x0040);
    // 2016 sectors / (16 heads * 63 sectors) = 2 cylinders. Words 60 and 61 give the same capacity
    // as a plain sector count, low word first.
    EXPECT_EQ(word(block, 1), 2);
    EXPECT_EQ(word(block, 3), 16);
    EXPECT_EQ(word(block, 6), 63);
    EXPECT_EQ(word(block, 49), 0x0200);
    EXPECT_EQ(word(block, 53), 0x0001);
    EXPECT_EQ(word(block, 60) | word(block, 61) << 16, 2016);
    EXPECT_EQ(ataString(block, 10, 10), "IDE6400001          ");
    EXPECT_EQ(ataString(block, 23, 4), "1.0     ");
    EXPECT_EQ(ataString(block, 27, 20), "IDE64 Image Device                      ");
    EXPECT_EQ(bus.status(), 0x50);
}

TEST_F(AtaRig, SectorAddressesInBothModes) {
    struct Case {
        const char* name;
        bool initialize;  // INITIALIZE DEVICE PARAMETERS with 32 sectors and 8 heads first
        bool lbaMode;
        uint16_t cylinder;
        uint8_t head;
        uint8_t sector;
        uint32_t lba;
    };
    // The sector is (cylinder * heads + head) * sectors per track + sector - 1, as CHS sectors
    // count from 1. So 1/2/3 gives (16 + 2) * 63 + 2 = 1136, and 1/0/1 with 8 heads of 32 sectors
    // gives 8 * 32 = 256.
    const Case cases[] = {
        {"CHS 0/0/1 at the reset translation", false, false, 0, 0, 1, 0},
        {"CHS 1/2/3 at 16 heads, 63 sectors", false, false, 1, 2, 3, (1 * 16 + 2) * 63 + 2},
        {"CHS 1/0/1 after 32 sectors, 8 heads", true, false, 1, 0, 1, 256},
        {"LBA 1234", false, true, 0, 0, 0, 1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ata.reset();
        if (c.initialize) {
            bus.setRegister(2, 32);
            // The head field carries the highest head number, so 7 asks for 8 heads; the sector
            // count register carries the sectors per track.
            bus.setRegister(6, 0xA7);
            bus.command(0x91);
            ASSERT_EQ(bus.status(), 0x50);
        }
        if (c.lbaMode) {
            bus.lba(c.lba, 1);
        } else {
            bus.chs(c.cylinder, c.head, c.sector, 1);
        }
        bus.command(0x20);
        ASSERT_EQ(bus.status(), 0x58);
        EXPECT_EQ(bus.readBlock(), pattern(c.lba));
        EXPECT_EQ(bus.status(), 0x50);
    }
}

TEST_F(AtaRig, CommandsThatAbort) {
    struct Case {
        const char* name;
        void (*setup)(AtaBus&);
        uint8_t command;
    };
    // READ checks its address when the command arrives: the last sector is 2015, so 2016 is
    // refused before any data moves.
    const Case cases[] = {
        {"CHS sector 0", [](AtaBus& b) { b.chs(0, 0, 0, 1); }, 0x20},
        {"READ at the sector count", [](AtaBus& b) { b.lba(kSectors, 1); }, 0x20},
        {"READ on device 1 without an image", [](AtaBus& b) { b.lba(0, 1, 1); }, 0x20},
        {"IDENTIFY on device 1 without an image", [](AtaBus& b) { b.lba(0, 1, 1); }, 0xEC},
        {"INITIALIZE with sector count 0", [](AtaBus& b) { b.lba(0, 0); }, 0x91},
        {"unknown command $EF", [](AtaBus& b) { b.lba(0, 1); }, 0xEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ata.reset();
        c.setup(bus);
        bus.command(c.command);
        // $51 is ready with the error bit set, and $04 in the error register is ABRT, command
        // aborted.
        EXPECT_EQ(bus.status(), 0x51);
        EXPECT_EQ(bus.error(), 0x04);
        // No transfer is left open: reading the data register moves nothing.
        bus.readBlock();
        EXPECT_EQ(bus.status(), 0x51);
    }
}

// The 8-bit count register cannot hold 256, so 0 stands for it. Sectors 100 to 355 come one block
// at a time, with DRQ up again after each block but the last.
TEST_F(AtaRig, CountZeroReadsTwoHundredFiftySixConsecutiveSectors) {
    bus.lba(100, 0);
    bus.command(0x20);
    for (uint32_t n = 0; n < 256; ++n) {
        ASSERT_EQ(bus.status(), 0x58) << "sector " << n;
        ASSERT_EQ(bus.readBlock(), pattern(100 + n)) << "sector " << n;
    }
    EXPECT_EQ(bus.status(), 0x50);
}

// $DE20 gives the low byte of the current word and $DE31 the high byte. The high-byte read is what
// moves on to the next word, so reading $DE20 twice gives byte 0 twice.
TEST_F(AtaRig, DataAdvancesOnlyOnHighByteReadsAfterTheDataStrobe) {
    bus.lba(3, 1);
    bus.command(0x20);
    EXPECT_EQ(ata.readRegister(0xDE20), ide64Pattern(3, 0));
    EXPECT_EQ(ata.readRegister(0xDE20), ide64Pattern(3, 0));
    EXPECT_EQ(ata.readRegister(0xDE31), ide64Pattern(3, 1));
    EXPECT_EQ(ata.readRegister(0xDE20), ide64Pattern(3, 2));
    bus.status();  // another strobe between data and high byte
    // Byte 3 still comes out, but the last strobe was the status register's, so the position stays
    // and $DE20 gives byte 2 again.
    EXPECT_EQ(ata.readRegister(0xDE31), ide64Pattern(3, 3));
    EXPECT_EQ(ata.readRegister(0xDE20), ide64Pattern(3, 2));
}

TEST_F(AtaRig, WriteOfTwoSectorsChangesOnlyTheirBytesInTheFile) {
    std::vector<uint8_t> data(1024);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xA5 ^ i);
    bus.lba(5, 2);
    bus.command(0x30);
    ASSERT_EQ(bus.status(), 0x58);
    bus.writeBlock({data.begin(), data.begin() + 512});
    // One of two sectors is in, so the drive asks for the next block; DRQ drops only after the
    // second.
    EXPECT_EQ(bus.status(), 0x58);
    bus.writeBlock({data.begin() + 512, data.end()});
    EXPECT_EQ(bus.status(), 0x50);

    const std::string after = readWholeFile(path);
    ASSERT_EQ(after.size(), original.size());
    std::string expected = original;
    // Sector 5 starts at byte 5 * 512 = 2560. Comparing the whole file also catches a write that
    // spills into a neighbouring sector.
    for (size_t i = 0; i < data.size(); ++i) expected[2560 + i] = static_cast<char>(data[i]);
    EXPECT_EQ(after, expected);
    // The sectors went straight to the file, so nothing waits to be saved.
    EXPECT_FALSE(device0.isDirty());
    bus.lba(6, 1);
    bus.command(0x20);
    EXPECT_EQ(bus.readBlock(), std::vector<uint8_t>(data.begin() + 512, data.end()));
}

TEST_F(AtaRig, WritesThatCannotReachTheImageAbortAndLeaveTheFile) {
    // Past the end: accepted, then refused when the sector is committed.
    bus.lba(kSectors, 1);
    bus.command(0x30);
    EXPECT_EQ(bus.status(), 0x58);
    bus.writeBlock(std::vector<uint8_t>(512, 0x11));
    EXPECT_EQ(bus.status(), 0x51);
    EXPECT_EQ(bus.error(), 0x04);
    // Read-only: refused at once.
    ASSERT_TRUE(device0.loadFromFile(path, true));
    bus.lba(0, 1);
    bus.command(0x30);
    EXPECT_EQ(bus.status(), 0x51);
    // The refused command opened no transfer, so this block goes nowhere.
    bus.writeBlock(std::vector<uint8_t>(512, 0x22));
    EXPECT_EQ(readWholeFile(path), original);
}

TEST_F(AtaRig, RegistersTakeTheirByteFromTheLatch) {
    ata.writeRegister(0xDE30, 0x05);
    // The 0 written here is ignored: the register takes the 5 that waits in the latch.
    ata.writeRegister(0xDE22, 0x00);
    EXPECT_EQ(ata.readRegister(0xDE22), 0x05);
    ata.writeRegister(0xDE30, 0x01);
    ata.writeRegister(0xDE22, 0x05);
    EXPECT_EQ(ata.readRegister(0xDE22), 0x01);
    // A register read lands in the latch.
    bus.status();
    EXPECT_EQ(ata.readRegister(0xDE30), 0x50);
}

TEST_F(AtaRig, SoftwareResetAndControllerReset) {
    bus.lba(10, 1);
    bus.command(0x20);
    // Bit 2 of the device control register holds the drive in reset. It reads busy ($80) until the
    // bit is cleared, and the READ left open above is dropped.
    bus.setRegister(14, 0x04);
    EXPECT_EQ(ata.readRegister(0xDE2E), 0x80);
    bus.setRegister(14, 0x00);
    EXPECT_EQ(bus.status(), 0x50);
    // After a reset this is the diagnostic code, where 1 means the device passed; the error bit in
    // the status stays clear.
    EXPECT_EQ(bus.error(), 0x01);
    EXPECT_EQ(ata.readRegister(0xDE22), 1);
    EXPECT_EQ(ata.readRegister(0xDE26), 0xA0);

    // The image is emptied while the device stays attached, and the next reset picks that up.
    device0.clear();
    ata.reset();
    EXPECT_EQ(bus.status(), 0x00);
}

// ---- The payload inside the cartridge's chunk ----

TEST_F(AtaRig, PayloadRoundTripCarriesATransfer) {
    bus.lba(7, 2);
    bus.command(0x20);
    // Sector 7 is read whole, then one word of sector 8, so the save falls in the middle of a
    // block.
    bus.readBlock();
    ata.readRegister(0xDE20);
    ata.readRegister(0xDE31);
    const auto saved = savePayload(ata);

    IDE64ATAController other;
    // The payload carries the transfer but not the image, so the device must be attached before
    // the load for the transfer to go on.
    other.attachDevice(0, &device0);
    ASSERT_TRUE(loadPayload(other, saved));
    EXPECT_EQ(savePayload(other), saved);
    AtaBus otherBus{other};
    // Only 510 bytes of sector 8 were left, so the last two of these 512 are not compared.
    const auto rest = otherBus.readBlock();
    const auto next = pattern(8);
    EXPECT_EQ(std::vector<uint8_t>(rest.begin(), rest.begin() + 510), std::vector<uint8_t>(next.begin() + 2, next.end()));

    // Without its device the transfer ends in the abort state, and the load still succeeds.
    IDE64ATAController empty;
    ASSERT_TRUE(loadPayload(empty, saved));
    EXPECT_EQ(empty.statusValue(), 0x51);
    EXPECT_EQ(empty.errorValue(), 0x04);
}

// A load must check every field before it stores one, or a refused payload would leave the
// controller half changed.
TEST_F(AtaRig, PayloadWithTransferFieldsOutsideTheBufferIsRefusedWhole) {
    bus.lba(7, 1);
    bus.command(0x20);
    const auto saved = savePayload(ata);
    struct Case {
        const char* name;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // status, error, bufferPos(2), bufferEnd(2), lba(4), remaining(2), latch(2), phase, direction
    const Case cases[] = {
        {"bufferEnd 600", 4, {0x58, 0x02}},
        {"bufferPos 514", 2, {0x02, 0x02}},
        {"bufferPos above bufferEnd", 2, {0x10, 0x00, 0x08, 0x00}},
        {"phase 4", 14, {4}},
        {"direction 3", 15, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy starts from a payload that is otherwise valid, so the altered bytes alone cause
        // the refusal.
        auto damaged = saved;
        for (size_t i = 0; i < c.bytes.size(); ++i) damaged[c.offset + i] = c.bytes[i];
        IDE64ATAController target;
        target.attachDevice(0, &device0);
        target.reset();
        const auto before = savePayload(target);
        EXPECT_FALSE(loadPayload(target, damaged));
        EXPECT_EQ(savePayload(target), before);
    }
    IDE64ATAController target;
    const auto before = savePayload(target);
    // A payload one byte short is refused in the same way.
    EXPECT_FALSE(loadPayload(target, {saved.begin(), saved.end() - 1}));
    EXPECT_EQ(savePayload(target), before);
}

}  // namespace
