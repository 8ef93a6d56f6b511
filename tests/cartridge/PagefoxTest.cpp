// The Pagefox's register at $DE80: the chip and half it selects at $8000-$BFFF, its switch, its RAM
// taking writes there whatever the processor port maps, the empty socket and the reset line. The
// image's 16 KB banks 0-3 hold $80+b below and $90+b above; the board's RAM holds $0B at $8000 and
// $0C at $A000.

#include <gtest/gtest.h>

#include <vector>

#include "cartridge/PagefoxMapper.h"
#include "tests/cartridge/CartridgePortSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

CrtWriter pagefox() {
    CrtWriter image;
    image.hardwareType(53).lines(0, 0);
    for (uint16_t b = 0; b < 4; ++b) {
        Bytes bank(16384, static_cast<uint8_t>(0x80 + b));
        std::fill(bank.begin() + 8192, bank.end(), static_cast<uint8_t>(0x90 + b));
        image.chip(b, 0x8000, bank);
    }
    return image;
}

struct Write {
    uint16_t address;
    uint8_t value;
};
constexpr Write kAllRam[] = {{0x0000, 0x2F}, {0x0001, 0x34}};

struct Row {
    const char* name;
    std::vector<Write> writes;
    bool resetAfter;
    bool on;        // 16K with the cartridge, or both lines released
    int at8000;     // a processor read after the writes (with the ROMs mapped in again)
    int atA000;
    std::vector<std::pair<uint16_t, int>> ram;  // cartridge RAM cells afterwards
    uint8_t board8000;
};

TEST(Pagefox, RegisterChipsRamAndReset) {
    const Row rows[] = {
        {"power-on: the first EPROM's lower half", {}, false, true, 0x80, 0x90, {}, 0x0B},
        {"bit 1 picks the upper half", {{0xDE80, 0x02}}, false, true, 0x81, 0x91, {}, 0x0B},
        {"chip 01 is the second EPROM", {{0xDE80, 0x04}}, false, true, 0x82, 0x92, {}, 0x0B},
        {"its upper half", {{0xDE80, 0x06}}, false, true, 0x83, 0x93, {}, 0x0B},
        {"the whole I/O1 upper half decodes it", {{0xDEFF, 0x06}}, false, true, 0x83, 0x93, {}, 0x0B},
        {"$DE00-$DE7F do not", {{0xDE00, 0x06}, {0xDE7F, 0x10}}, false, true, 0x80, 0x90, {}, 0x0B},
        {"bit 4 switches it off", {{0xDE80, 0x10}}, false, false, 0x0B, -1, {}, 0x0B},
        {"RAM: the writes reach it and the board's RAM",
         {{0xDE80, 0x08}, {0x8000, 0x11}, {0xA000, 0x22}}, false, true, 0x11, 0x22, {{0x0000, 0x11}, {0x2000, 0x22}},
         0x11},
        {"RAM upper half", {{0xDE80, 0x0A}, {0x8000, 0x33}}, false, true, 0x33, 0x00, {{0x0000, 0x00}, {0x4000, 0x33}},
         0x33},
        {"the RAM takes writes with the ROMs switched out",
         {{0xDE80, 0x08}, kAllRam[0], kAllRam[1], {0x8001, 0x44}, {0xBFFF, 0x55}}, false, true, -1, -1,
         {{0x0001, 0x44}, {0x3FFF, 0x55}}, 0x0B},
        {"an EPROM selected, the RAM takes no write", {{0xDE80, 0x00}, {0x8000, 0x66}}, false, true, 0x80, 0x90,
         {{0x0000, 0x00}}, 0x66},
        {"switched off, the RAM takes no write", {{0xDE80, 0x18}, {0x8000, 0x66}}, false, false, 0x66, -1,
         {{0x0000, 0x00}}, 0x66},
        {"the empty socket: the bus keeps the last byte", {{0xDE80, 0x0C}}, false, true, 0x80, -1, {}, 0x0B},
        {"the reset line clears the register", {{0xDE80, 0x1A}}, true, true, 0x80, 0x90, {}, 0x0B},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CartridgePort port;
        port.memory.ram[0x8000] = 0x0B;
        port.memory.ram[0xA000] = 0x0C;
        ASSERT_TRUE(port.load(pagefox())) << port.cartridge.lastError();
        for (const Write& write : row.writes) port.memory.write(write.address, write.value);
        if (row.resetAfter) port.cartridge.resetLine();
        port.memory.write(0x0001, 0x37);
        EXPECT_EQ(port.cartridge.exromLine, !row.on);
        EXPECT_EQ(port.cartridge.gameLine, !row.on);
        // The empty socket answers with what the last cycle left on the bus: here the byte just read
        // from the instruction stream would be; the test's last bus byte is the $01 write.
        const int emptyByte = 0x37;
        const auto* mapper = dynamic_cast<PagefoxMapper*>(port.cartridge.mapper.get());
        ASSERT_NE(mapper, nullptr);
        const bool empty = mapper->enabled() && mapper->chip() == PagefoxMapper::kNoChip;
        if (empty) {
            EXPECT_EQ(port.memory.read(0x8000), emptyByte);
        } else if (row.at8000 >= 0) {
            EXPECT_EQ(port.memory.read(0x8000), row.at8000);
        }
        if (row.atA000 >= 0) {
            EXPECT_EQ(port.memory.read(0xA000), row.atA000);
        }
        for (const auto& [offset, value] : row.ram) EXPECT_EQ(port.cartridge.readRam(offset), value) << offset;
        EXPECT_EQ(port.memory.ram[0x8000], row.board8000);

        // A saved state brings back the register and its mapping.
        const Bytes saved = saveCart(port.cartridge);
        CartridgePort fresh;
        ASSERT_TRUE(loadCart(fresh.cartridge, saved)) << fresh.cartridge.lastError();
        EXPECT_EQ(fresh.cartridge.exromLine, !row.on);
        if (row.on && !empty && row.at8000 >= 0) {
            EXPECT_EQ(fresh.memory.read(0x8000), row.at8000);
        }
    }
}

}  // namespace
