/*
 * Plugs a four-bank IDE64 image into a simulated cartridge port and checks how register accesses
 * change the mapping, drive slots, clock and saved state. Tests poke $DExx registers, then read
 * the status byte at $DE32, the mapped memory or the mapper's own queries. Each test calls plug()
 * first, since the mapper pointer is null until then. The damaged-state test compares whole saves
 * to show that a refused load changed nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "cartridge/FlashPersistence.h"
#include "cartridge/IDE64Mapper.h"
#include "tests/cartridge/CartridgePortSupport.h"
#include "tests/cartridge/IDE64TestImage.h"

namespace {

// Each 16 KB bank holds its own pattern, so every view of the ROM tells which bytes it shows.
uint8_t romByte(size_t offset) { return static_cast<uint8_t>(offset * 5 + (offset >> 14) * 31 + 1); }

CrtWriter ide64Image() {
    CrtWriter image;
    image.hardwareType(39).lines(0, 1);
    for (uint16_t bank = 0; bank < 4; ++bank) {
        std::vector<uint8_t> data(16384);
        for (size_t i = 0; i < data.size(); ++i) data[i] = romByte(bank * 16384u + i);
        image.chip(bank, 0x8000, data);
    }
    return image;
}

struct Ide64Port : CartridgePort {
    IDE64Mapper* mapper = nullptr;
    // ASSERT macros need a function returning void, so this setup cannot sit in a constructor. The
    // pointer is borrowed from cartridge.mapper, which owns the object.
    void plug() {
        ASSERT_TRUE(load(ide64Image())) << cartridge.lastError();
        mapper = dynamic_cast<IDE64Mapper*>(cartridge.mapper.get());
        ASSERT_NE(mapper, nullptr);
    }
    int io(uint16_t address) { return cartridge.readIO(address); }
    void poke(uint16_t address, uint8_t value) { cartridge.writeIO(address, value); }
};

TEST(IDE64Mapper, BanksAndModes) {
    Ide64Port port;
    port.plug();
    // The status holds the mode in bits 0-1 and the bank in bits 2-3, on top of $10, so $12 is
    // bank 0 in mode 2.
    EXPECT_EQ(port.io(0xDE32), 0x12);
    EXPECT_EQ(port.memory.read(0x8000), romByte(0));
    EXPECT_EQ(port.io(0xDE60), romByte(0x1E60));
    EXPECT_FALSE(port.mapper->claimsAddresses);

    // The address picks the bank, not the value: $DE34 gives bank 2, where the low bits of $77
    // would give 3. The status becomes $10 + (2 << 2) + 2 = $1A.
    port.poke(0xDE34, 0x77);
    EXPECT_EQ(port.io(0xDE32), 0x1A);
    EXPECT_EQ(port.memory.read(0x8000), romByte(0x8000));
    EXPECT_EQ(port.io(0xDEFF), romByte(0x8000 + 0x1EFF));

    port.poke(0xDE32, 0);
    port.poke(0xDEFC, 0);
    EXPECT_EQ(port.io(0xDE32), 0x10);
    EXPECT_EQ(port.memory.read(0xA000), romByte(0x2000));

    // RAM is seeded before entering the mode that shows it. There the low 15 bits of the address
    // select the cell, so $C000 reads cell $4000.
    port.cartridge.writeRam(0x1000, 0xAB);
    port.cartridge.writeRam(0x4000, 0xCD);
    port.poke(0xDEFE, 0);
    EXPECT_EQ(port.io(0xDE32), 0x11);
    EXPECT_TRUE(port.mapper->claimsAddresses);
    EXPECT_TRUE(port.mapper->handlesAddress(0x1000));
    EXPECT_FALSE(port.mapper->handlesAddress(0x0FFF));
    EXPECT_EQ(port.io(0x1000), 0xAB);
    EXPECT_EQ(port.io(0xC000), 0xCD);
    EXPECT_EQ(port.io(0xA000), romByte(0x2000));
    port.poke(0x7FFF, 0x5E);
    EXPECT_EQ(port.cartridge.readRam(0x7FFF), 0x5E);
    EXPECT_EQ(port.memory.read(0xE000), romByte(0x2000));

    port.poke(0xDEFD, 0);
    EXPECT_EQ(port.io(0xDE32), 0x12);
    EXPECT_FALSE(port.mapper->claimsAddresses);
}

TEST(IDE64Mapper, DisablingHoldsUntilPowerOnOrReset) {
    for (bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "Reset button" : "power-on");
        Ide64Port port;
        port.plug();
        port.poke(0xDEFE, 0);
        port.poke(0xDEFB, 0x01);
        EXPECT_TRUE(port.mapper->isDisabled());
        EXPECT_FALSE(port.mapper->claimsAddresses);
        EXPECT_TRUE(port.cartridge.exromLine);
        EXPECT_TRUE(port.cartridge.gameLine);
        EXPECT_EQ(port.io(0xDE5F), -1);
        EXPECT_EQ(port.io(0xDE60), -1);
        // $DEFC would select mode 0 on an enabled cartridge. Reading 2 shows that disabling had
        // already left mode 1 and that this strobe was ignored.
        port.poke(0xDEFC, 0);
        EXPECT_EQ(port.mapper->modeValue(), 2);
        EXPECT_EQ(port.io(0xDE27), 0x00) << "ATA registers keep working";
        if (byButton) {
            ASSERT_EQ(port.mapper->buttonName(0), "Reset");
            port.mapper->pressButton(0);
        } else {
            port.cartridge.powerOn();
        }
        EXPECT_FALSE(port.mapper->isDisabled());
        EXPECT_EQ(port.io(0xDE32), 0x12);
        EXPECT_EQ(port.memory.read(0x8000), romByte(0));
    }
}

TEST(IDE64Mapper, StorageSlots) {
    Ide64Port port;
    port.plug();
    IHasIDE64Storage& storage = *port.mapper;
    EXPECT_EQ(storage.deviceName(2), "Invalid");
    EXPECT_FALSE(storage.hasImage(2));
    EXPECT_FALSE(storage.attachImage(2, port.dir.file("x.hdd"), false));
    const std::string path = port.dir.file("big.hdd");
    ASSERT_TRUE(storage.createImage(0, path, 65536));
    EXPECT_EQ(std::filesystem::file_size(path), 33554432u);
    EXPECT_TRUE(storage.hasImage(0));
    EXPECT_FALSE(storage.isDirty(0));
    EXPECT_FALSE(storage.isReadOnly(0));
    EXPECT_EQ(storage.sectorCount(0), 65536u);
    EXPECT_TRUE(storage.eject(0));
    EXPECT_FALSE(storage.hasImage(0));

    // A blank image whose save failed cannot be flushed, so eject keeps it.
    EXPECT_FALSE(storage.createImage(1, port.dir.file("no-folder/x.hdd"), 16));
    // The false return above reports the failed save, not an empty slot: the unsaved blank stays
    // attached.
    EXPECT_TRUE(storage.isDirty(1));
    EXPECT_FALSE(storage.eject(1));
    EXPECT_TRUE(storage.hasImage(1));
}

TEST(IDE64Mapper, ClockFileBesideTheImage) {
    std::string persist;
    {
        Ide64Port port;
        port.plug();
        persist = FlashPersistence::pathFor(port.dir.file("image.crt"));
        // Year 2025 through the serial line: enable, command $8C (register 6, write), $25.
        port.poke(0xDEFB, 0x02);
        for (uint8_t byte : {uint8_t(0x8C), uint8_t(0x25)}) {
            for (int bit = 0; bit < 8; ++bit) port.poke(0xDE5F, (byte >> bit) & 1);
        }
        port.poke(0xDEFB, 0x00);
        port.cartridge.unload();
        const std::string block = readWholeFile(persist);
        ASSERT_EQ(block.size(), 53u);
        // The year is stored low byte first, $E9 then $07. Without the casts, a signed char
        // holding $E9 would turn negative and spoil the OR.
        EXPECT_EQ(static_cast<uint8_t>(block[15]) | static_cast<uint8_t>(block[16]) << 8, 0x07E9);
        ASSERT_TRUE(port.load(ide64Image()));
        EXPECT_EQ(dynamic_cast<IDE64Mapper*>(port.cartridge.mapper.get())->realTimeClock().yearValue(), 2025);
    }
}

std::vector<uint8_t> saveMapper(const IDE64Mapper& mapper) {
    StateWriter writer(1);
    writer.beginFile();
    mapper.saveState(writer);
    return writer.buffer();
}

bool loadMapper(IDE64Mapper& mapper, std::vector<uint8_t> bytes) {
    StateReader reader;
    reader.loadBuffer(std::move(bytes));
    ChunkHeader header;
    // The calls must follow the stream: file header, chunk header, payload. A false result can
    // therefore come from the framing as well as from the mapper.
    return reader.readHeader() && reader.nextChunk(header) && mapper.loadState(header, reader);
}

TEST(IDE64Mapper, StateRoundTripLeavesDevicesEmpty) {
    Ide64Port port;
    port.plug();
    const std::string image = port.dir.file("disk.hdd");
    writeIde64Image(image, 64);
    ASSERT_TRUE(port.mapper->attachImage(0, image, false));
    port.poke(0xDE35, 0);
    port.poke(0xDEFE, 0);
    // An ATA register write takes two pokes: the byte goes into the latch at $DE30, then a write
    // to $DE20 plus the register number stores it. Register 6 gets $E0, and register 7 gets
    // command $20, a sector read. Status $58 then says data is waiting.
    port.poke(0xDE30, 0xE0);
    port.poke(0xDE26, 0);
    port.poke(0xDE30, 0x20);
    port.poke(0xDE27, 0);
    ASSERT_EQ(port.io(0xDE27), 0x58);
    const auto saved = saveMapper(*port.mapper);

    Ide64Port other;
    other.plug();
    ASSERT_TRUE(loadMapper(*other.mapper, saved));
    EXPECT_EQ(other.io(0xDE32), 0x1D);
    EXPECT_TRUE(other.mapper->claimsAddresses);
    EXPECT_FALSE(other.mapper->hasImage(0));
    // The image does not travel with the state, so the pending read ends with the error bit set:
    // $51 instead of $58.
    EXPECT_EQ(other.io(0xDE27), 0x51);
    EXPECT_EQ(other.memory.read(0x8000), romByte(3 * 16384));
}

TEST(IDE64Mapper, DamagedStateIsRefusedWhole) {
    Ide64Port port;
    port.plug();
    const auto saved = saveMapper(*port.mapper);
    // Header (8), chunk tag and length (8), version (4): the ATA payload starts at 20, the clock's
    // 56 bytes follow its 544, then 11 control bytes and the ROM vector.
    const size_t ata = 20, clock = ata + 544, romCount = clock + 56 + 11;
    struct Case {
        const char* name;
        size_t offset;
        std::vector<uint8_t> bytes;
        size_t cut;  // bytes dropped after the ROM count (a short ROM)
    };
    // Numbers are stored low byte first, so $58, $02 is 600. The last row also removes the other
    // 65436 ROM bytes, so that its count of 100 matches the data and only the ROM size is wrong.
    const Case cases[] = {
        {"bufferEnd 600", ata + 4, {0x58, 0x02}, 0},
        {"bitCount 200", clock + 17, {200}, 0},
        {"a 100-byte ROM", romCount, {100, 0, 0, 0}, 65536 - 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto damaged = saved;
        for (size_t i = 0; i < c.bytes.size(); ++i) damaged[c.offset + i] = c.bytes[i];
        if (c.cut != 0) {
            damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(romCount + 4 + 100),
                          damaged.begin() + static_cast<std::ptrdiff_t>(romCount + 4 + 100 + c.cut));
            // The chunk length shrinks with it.
            const uint32_t length = static_cast<uint32_t>(damaged.size() - 16);
            // The length at bytes 12-15 excludes the 16 bytes of file and chunk headers. Left at
            // its old value, it could make the load fail on framing before the ROM size mattered.
            for (int i = 0; i < 4; ++i) damaged[12 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
        }
        Ide64Port target;
        target.plug();
        // Bank 1 differs from the saved bank 0, so a partly applied state would show in the
        // comparisons below.
        target.poke(0xDE33, 0);
        const auto before = saveMapper(*target.mapper);
        const auto picture = target.picture();
        EXPECT_FALSE(loadMapper(*target.mapper, damaged));
        EXPECT_EQ(saveMapper(*target.mapper), before);
        EXPECT_TRUE(target.picture() == picture);
    }
}

}  // namespace
