#include <gtest/gtest.h>

#include "tests/cartridge/CartridgePortSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

CrtWriter ultimaxImage() {
    return CrtWriter().lines(1, 0).chip(0, 0x8000, Bytes(8192, 0x81)).chip(0, 0xE000, CrtWriter::pattern(8192, 0xE0));
}

// What the processor writes under the cartridge windows: RAM in 8K and 16K mode, nothing in Ultimax.
TEST(Ultimax, WritesUnderRomlAndRomhLeaveInternalRamAlone) {
    struct Case {
        const char* name;
        CrtWriter image;
        bool ramWritten;
    };
    const Case cases[] = {
        {"8K", CrtWriter().chip(0, 0x8000, Bytes(8192, 1)), true},
        {"16K", CrtWriter().lines(0, 0).chip(0, 0x8000, Bytes(16384, 1)), true},
        {"Ultimax", ultimaxImage(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CartridgePort port;
        ASSERT_TRUE(port.load(c.image));
        port.memory.ram[0x8000] = port.memory.ram[0xA000] = port.memory.ram[0xE000] = 0x11;
        for (uint16_t address : {0x8000, 0xA000, 0xE000}) port.memory.write(address, 0x77);
        EXPECT_EQ(port.memory.ram[0x8000], c.ramWritten ? 0x77 : 0x11);
        EXPECT_EQ(port.memory.ram[0xE000], c.ramWritten ? 0x77 : 0x11);
        EXPECT_EQ(port.memory.read(0x8000), 0x01 * (c.ramWritten ? 1 : 0) + 0x81 * (c.ramWritten ? 0 : 1));
    }
}

// The video chip: no character ROM, and bank offsets $3000-$3FFF from the Ultimax buffer's upper half.
TEST(Ultimax, VideoChipSeesRomhAtThreeThousandOfEveryBank) {
    CartridgePort port;
    port.memory.charRom.assign(4096, 0xC4);
    for (size_t i = 0; i < port.memory.ram.size(); ++i) port.memory.ram[i] = uint8_t(i >> 8);
    ASSERT_TRUE(port.load(ultimaxImage()));
    ASSERT_TRUE(port.memory.ultimaxVideo);
    const Bytes& romh = port.memory.cartHiE000;
    for (uint16_t base : {0x0000, 0x4000, 0x8000, 0xC000}) {
        SCOPED_TRACE(base);
        EXPECT_EQ(port.memory.vicView.read(0x3000, base), romh[0x1000]);
        EXPECT_EQ(port.memory.vicView.read(0x3ABC, base), romh[0x1ABC]);
        EXPECT_EQ(port.memory.vicView.read(0x1000, base), uint8_t((base | 0x1000) >> 8));  // RAM, no char ROM
        EXPECT_EQ(port.memory.vicView.read(0x2FFF, base), uint8_t((base | 0x2FFF) >> 8));
    }

    // The lines leave Ultimax: the ordinary view with the character ROM in banks 0 and 2 returns.
    port.cartridge.setGameLine(true);
    EXPECT_FALSE(port.memory.ultimaxVideo);
    EXPECT_EQ(port.memory.vicView.read(0x1000, 0x0000), 0xC4);
    EXPECT_EQ(port.memory.vicView.read(0x3000, 0x0000), 0x30);
    port.cartridge.setGameLine(false);
    EXPECT_TRUE(port.memory.ultimaxVideo);
    port.memory.setCartridgeAttached(false);
    EXPECT_FALSE(port.memory.ultimaxVideo);
}

}  // namespace
