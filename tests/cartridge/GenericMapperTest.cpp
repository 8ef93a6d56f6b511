#include <gtest/gtest.h>

#include "cartridge/GenericMapper.h"
#include "tests/cartridge/CartridgePortSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t k8 = 8192;
const Bytes kBlank(k8, 0xFF);

TEST(GenericMapper, BankLoadPicksChipsBySizeAndAddress) {
    const Bytes a = CrtWriter::pattern(k8, 1), b = CrtWriter::pattern(k8, 2), big = CrtWriter::pattern(2 * k8, 3);
    const Bytes bigLow(big.begin(), big.begin() + k8), bigHigh(big.begin() + k8, big.end());
    const Bytes four = CrtWriter::pattern(k8 / 2, 4), two = CrtWriter::pattern(k8 / 4, 5);
    const auto repeated = [](const Bytes& part) {
        Bytes whole;
        while (whole.size() < k8) whole.insert(whole.end(), part.begin(), part.end());
        return whole;
    };
    struct Case {
        const char* name;
        CrtWriter image;
        Bytes roml, romh, ultimax;
    };
    // ROMH is one chip select: what answers at $A000 in 16K answers at $E000 in Ultimax.
    const Case cases[] = {
        {"16 KB at $8000 in 16K", CrtWriter().lines(0, 0).chip(0, 0x8000, big), bigLow, bigHigh, bigHigh},
        {"Ultimax: $8000 and $E000", CrtWriter().lines(1, 0).chip(0, 0x8000, a).chip(0, 0xE000, b), a, b, b},
        {"16K: 8 KB at $A000 and at $8000", CrtWriter().lines(0, 0).chip(0, 0xA000, a).chip(0, 0x8000, b), b, a, a},
        {"a 4 KB ROM repeats through ROML", CrtWriter().chip(0, 0x8000, four), repeated(four), kBlank, kBlank},
        {"Ultimax: 4 KB at $F000 answers at $E000 too", CrtWriter().lines(1, 0).chip(0, 0xF000, four), kBlank,
         repeated(four), repeated(four)},
        {"a 2 KB ROM at $9800 repeats four times", CrtWriter().chip(0, 0x9800, two), repeated(two), kBlank, kBlank},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CartridgePort port;
        port.memory.cartHi.assign(k8, 0x00);  // stale contents must not survive a bank load
        ASSERT_TRUE(port.load(c.image)) << port.cartridge.lastError();
        EXPECT_EQ(port.memory.cartLo, c.roml);
        EXPECT_EQ(port.memory.cartHi, c.romh);
        EXPECT_EQ(port.memory.cartHiE000, c.ultimax);
    }
}

TEST(GenericMapper, IoIsUndrivenAndIgnored) {
    CartridgePort port;
    ASSERT_TRUE(port.load(CrtWriter().chip(0, 0x8000, Bytes(k8, 0x60))));
    EXPECT_EQ(port.cartridge.readIO(0xDE00), -1);
    const CartridgePort::Picture before = port.picture();
    port.cartridge.writeIO(0xDF00, 0x01);
    EXPECT_TRUE(port.picture() == before);
    EXPECT_EQ(port.memory.read(0xDE00), 0xFF);  // undriven
    EXPECT_EQ(port.memory.read(0x8000), 0x60);
}

// A generic cartridge has bank 0 alone (an image with any other is refused): a switch to another
// bank moves nothing, and the re-apply places bank 0 again.
TEST(GenericMapper, ReapplyPlacesItsBankAndAnotherBankMovesNothing) {
    CartridgePort port;
    ASSERT_TRUE(port.load(CrtWriter().chip(0, 0x8000, Bytes(k8, 0x31))));
    port.memory.cartLo.assign(k8, 0);
    EXPECT_TRUE(port.cartridge.mapper->reapply());
    EXPECT_EQ(port.memory.cartLo, Bytes(k8, 0x31));
    EXPECT_FALSE(port.cartridge.switchBank(7));  // no such bank: nothing moves
    EXPECT_EQ(port.cartridge.currentBank, 0);
    EXPECT_EQ(port.memory.cartLo, Bytes(k8, 0x31));
}

TEST(GenericMapper, UnattachedMapperAnswersFalse) {
    GenericMapper mapper;
    EXPECT_FALSE(mapper.loadBank(0));
    EXPECT_FALSE(mapper.reapply());
    EXPECT_FALSE(mapper.needsTick);
    EXPECT_FALSE(mapper.claimsAddresses);
}

}  // namespace

// A RAM packet carries no bytes as a rule: its size field gives the RAM, and the packets after it
// are read as packets. Its RAM answers on the chip select of its load address.
TEST(GenericMapper, RamPacketAnswersAtItsLoadAddress) {
    const auto bareRam = [](uint16_t at, uint16_t size) {
        return CrtWriter::Packet{1, 0, at, {}, 16u, size};
    };
    struct Case {
        const char* name;
        CrtWriter image;
        uint16_t write;     // written with $5A
        uint16_t read;      // read back
        int expected;       // what the read answers
    };
    const Bytes rom(k8, 0x60);
    const Case cases[] = {
        {"Ultimax: RAM at $8000 takes a write", CrtWriter().lines(1, 0).packet(bareRam(0x8000, 0x2000)).chip(0, 0xE000, rom),
         0x8123, 0x8123, 0x5A},
        {"Ultimax: the ROM at $E000 stays", CrtWriter().lines(1, 0).packet(bareRam(0x8000, 0x2000)).chip(0, 0xE000, rom),
         0x8123, 0xE123, 0x60},
        {"Ultimax: a 2 KB RAM repeats", CrtWriter().lines(1, 0).packet(bareRam(0x8000, 0x0800)).chip(0, 0xE000, rom),
         0x8010, 0x9810, 0x5A},
        // The computer selects ROMH for a write only in Ultimax: in 16K the RAM below takes it.
        {"16K: RAM at $A000 reads, a write misses it", CrtWriter().lines(0, 0).chip(0, 0x8000, rom).packet(bareRam(0xA000, 0x2000)),
         0xA010, 0xA010, 0x00},
        {"16K: the ROM at $8000 stays", CrtWriter().lines(0, 0).chip(0, 0x8000, rom).packet(bareRam(0xA000, 0x2000)),
         0xA010, 0x8010, 0x60},
        {"a RAM packet with bytes preloads them", CrtWriter().lines(0, 0).chip(0, 0x8000, rom).packet({1, 0, 0xA000, Bytes(k8, 0x33)}),
         0xA010, 0xA010, 0x33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CartridgePort port;
        ASSERT_TRUE(port.load(c.image)) << port.cartridge.lastError();
        ASSERT_EQ(port.cartridge.chips.size(), 1u);
        port.memory.write(c.write, 0x5A);
        EXPECT_EQ(port.memory.read(c.read), c.expected);
        // The state brings the RAM's bytes and its place back.
        CartridgePort target;
        ASSERT_TRUE(loadCart(target.cartridge, saveCart(port.cartridge))) << target.cartridge.lastError();
        EXPECT_EQ(target.memory.read(c.read), c.expected);
    }
}
