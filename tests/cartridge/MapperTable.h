#pragma once

// A table of register accesses on a cartridge port and the mapping they must leave, shared by the
// mapper families' tests. Chips are filled with a tag of their bank and address so that every
// buffer's first byte tells which chip it shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "tests/cartridge/CartridgePortSupport.h"

namespace mappertable {

using Bytes = std::vector<uint8_t>;
constexpr size_t k4 = 4096, k8 = 8192, k16 = 16384;
constexpr uint8_t kRamMarker = 0x5A;
constexpr uint8_t kHigh = 0x80;  // tag bit of a chip's $A000 half
constexpr uint8_t kTop = 0x40;   // tag bit of a chip at $E000

// A chip filled with its tag: the bank, plus kHigh for the $A000 half and kTop at $E000.
inline Bytes tagged(uint8_t tag, size_t size) { return Bytes(size, tag); }
inline Bytes sixteen(uint8_t bank) {
    Bytes bytes(k16, bank);
    std::fill(bytes.begin() + k8, bytes.end(), static_cast<uint8_t>(bank | kHigh));
    return bytes;
}

inline CrtWriter banks8(uint16_t type, int count, uint8_t exrom = 0, uint8_t game = 1) {
    CrtWriter image;
    image.hardwareType(type).lines(exrom, game);
    for (int b = 0; b < count; ++b) image.chip(static_cast<uint16_t>(b), 0x8000, tagged(static_cast<uint8_t>(b), k8));
    return image;
}
inline CrtWriter banks16(uint16_t type, int count, uint8_t exrom = 0, uint8_t game = 0) {
    CrtWriter image;
    image.hardwareType(type).lines(exrom, game);
    for (int b = 0; b < count; ++b) image.chip(static_cast<uint16_t>(b), 0x8000, sixteen(static_cast<uint8_t>(b)));
    return image;
}

struct Access {
    bool write;
    uint16_t address;
    uint8_t value = 0;
};
inline Access rd(uint16_t address) { return {false, address}; }
inline Access wr(uint16_t address, uint8_t value) { return {true, address, value}; }

struct Case {
    const char* name;
    CrtWriter image;
    std::vector<Access> accesses;
    bool exrom = false, game = false;
    uint8_t roml = 0, romh = 0, ultimax = 0;  // first byte of each buffer
    std::optional<uint8_t> at8000{};          // what the processor reads at $8000 (kRamMarker: RAM)
    int lastRead = -2;                 // the last read's answer through Cartridge::readIO (-2: not checked)
    bool coldResetFirst = false;       // a cold reset after the first access
    bool romlSavedInState = true;      // false: the register names a missing bank, ROML comes back empty
};

inline void run(CartridgePort& port, const Case& c, int& lastRead) {
    for (size_t i = 0; i < c.accesses.size(); ++i) {
        const Access& a = c.accesses[i];
        if (a.write) {
            port.memory.write(a.address, a.value);
        } else if (a.address >= 0xDE00 && a.address <= 0xDFFF) {
            lastRead = port.cartridge.readIO(a.address);
        } else {
            lastRead = port.memory.read(a.address);
        }
        if (i == 0 && c.coldResetFirst) port.cartridge.powerOn();
    }
}

// Buffers a mapper never fills read $FF, as an empty socket does.
inline void clearBuffers(CartridgePort& port) {
    for (auto* buffer : {&port.memory.cartLo, &port.memory.cartHi, &port.memory.cartHiE000}) buffer->assign(k8, 0xFF);
}

inline void expectMapping(const CartridgePort& port, const Case& c) {
    EXPECT_EQ(port.cartridge.exromLine, c.exrom);
    EXPECT_EQ(port.cartridge.gameLine, c.game);
    EXPECT_EQ(port.memory.cartLo.at(0), c.roml);
    EXPECT_EQ(port.memory.cartHi.at(0), c.romh);
    EXPECT_EQ(port.memory.cartHiE000.at(0), c.ultimax);
}

// Runs each row on a fresh port, checks the mapping, then saves the port's state, loads it into a
// fresh port and checks the same mapping and an identical re-save.
inline void checkTable(const std::vector<Case>& table) {
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        CartridgePort port;
        clearBuffers(port);
        port.memory.write(0x8000, kRamMarker);  // no cartridge yet: the write reaches RAM
        ASSERT_TRUE(port.load(c.image)) << port.cartridge.lastError();
        ASSERT_NE(port.cartridge.mapper, nullptr);
        int lastRead = -2;
        run(port, c, lastRead);
        expectMapping(port, c);
        if (c.at8000) { EXPECT_EQ(port.memory.read(0x8000), *c.at8000); }
        if (c.lastRead != -2) { EXPECT_EQ(lastRead, c.lastRead); }

        const Bytes saved = saveCart(port.cartridge);
        CartridgePort fresh;
        ASSERT_TRUE(loadCart(fresh.cartridge, saved)) << fresh.cartridge.lastError();
        EXPECT_EQ(fresh.cartridge.mapperKind, port.cartridge.mapperKind);
        EXPECT_EQ(fresh.cartridge.exromLine, c.exrom);
        EXPECT_EQ(fresh.cartridge.gameLine, c.game);
        // Only the buffers the lines show must match: a switched-off cartridge's contents are unseen.
        if (!c.exrom) { EXPECT_EQ(fresh.memory.cartLo, c.romlSavedInState ? port.memory.cartLo : Bytes(k8, 0xFF)); }
        if (!c.exrom && !c.game) { EXPECT_EQ(fresh.memory.cartHi, port.memory.cartHi); }
        if (c.exrom && !c.game) { EXPECT_EQ(fresh.memory.cartHiE000, port.memory.cartHiE000); }
        EXPECT_EQ(saveCart(fresh.cartridge), saved);
    }
}

}  // namespace mappertable
