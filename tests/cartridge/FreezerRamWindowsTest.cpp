// Where the Action Replay family's RAM answers and which writes it takes, mode by mode, as the
// freezer RAM programs find the real cartridges: the board's RAM holds $08 at $8000 and $0A at
// $A000, the cartridge RAM $43 in its first cell, and the ROM bank 0 is all $B0. After the mode is
// written, $C8 goes to $8001 and $CA to $A002.

#include <gtest/gtest.h>

#include <vector>

#include "tests/cartridge/CartridgePortSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

enum Kind { ActionReplay, NordicPower, RetroReplay, NordicReplay };

CrtWriter imageOf(Kind kind) {
    CrtWriter image;
    switch (kind) {
    case ActionReplay: image.hardwareType(1); break;
    case NordicPower: image.hardwareType(9); break;
    case RetroReplay: image.hardwareType(36); break;
    case NordicReplay: image.hardwareType(36).subtype(1); break;
    }
    for (uint16_t b = 0; b < 4; ++b) image.chip(b, 0x8000, Bytes(8192, static_cast<uint8_t>(0xB0 + b)));
    return image;
}

struct Row {
    const char* name;
    Kind kind;
    int extended;  // written to $DE01 first; -1: not written
    uint8_t mode;
    int at8000;    // what a read shows; -1: not checked
    int atA000;
    uint8_t board8001, boardA002;  // the board's RAM after the writes
    uint8_t cart1, cart2;          // the cartridge RAM's cells 1 and 2 after the writes
};

TEST(FreezerRamWindows, WhatEachModeShowsAndWhereItsWritesGo) {
    const Row rows[] = {
        // The Action Replay's RAM decodes $8000 itself: selected, it takes the writes in 8K and 16K
        // beside the board's RAM; with the "off" lines both chips answer a read.
        {"AR $00: ROM, writes to the board", ActionReplay, -1, 0x00, 0xB0, -1, 0xC8, 0xCA, 0x00, 0x00},
        {"AR $20: RAM read, writes to both", ActionReplay, -1, 0x20, 0x43, -1, 0xC8, 0xCA, 0xC8, 0x00},
        {"AR $21: RAM below the ROM", ActionReplay, -1, 0x21, 0x43, 0xB0, 0xC8, 0xCA, 0xC8, 0x00},
        {"AR $22: board and cartridge RAM ORed", ActionReplay, -1, 0x22, 0x08 | 0x43, -1, 0xC8, 0xCA, 0xC8, 0x00},
        {"AR $23: Ultimax keeps the board out", ActionReplay, -1, 0x23, 0x43, -1, 0x08, 0x0A, 0xC8, 0x00},
        {"NP $20: as the Action Replay", NordicPower, -1, 0x20, 0x43, -1, 0xC8, 0xCA, 0xC8, 0x00},
        // Its own mode: ROM at $8000 (writes to the board), RAM at $A000 (writes to the RAM alone).
        {"NP $22: ROM below, RAM above", NordicPower, -1, 0x22, 0xB0, 0x43, 0xC8, 0x0A, 0x00, 0xCA},
        // The Retro Replay's RAM is written only where the lines select it, and bits 1-0 give the
        // lines whatever bit 5 says.
        {"RR $20: RAM read, writes to the board only", RetroReplay, -1, 0x20, 0x43, -1, 0xC8, 0xCA, 0x00, 0x00},
        {"RR $21: RAM below the ROM", RetroReplay, -1, 0x21, 0x43, 0xB0, 0xC8, 0xCA, 0x00, 0x00},
        {"RR $22: off", RetroReplay, -1, 0x22, 0x08, -1, 0xC8, 0xCA, 0x00, 0x00},
        {"RR $22 with allow bank: still off", RetroReplay, 0x02, 0x22, 0x08, -1, 0xC8, 0xCA, 0x00, 0x00},
        {"RR $23: Ultimax", RetroReplay, -1, 0x23, 0x43, -1, 0x08, 0x0A, 0xC8, 0x00},
        {"NR $20: writes to both", NordicReplay, -1, 0x20, 0x43, -1, 0xC8, 0xCA, 0xC8, 0x00},
        {"NR $22: the Nordic Power's mode", NordicReplay, -1, 0x22, 0xB0, 0x43, 0xC8, 0x0A, 0x00, 0xCA},
        {"NR $22 with the REU mapping", NordicReplay, 0x40, 0x22, 0xB0, 0x43, 0xC8, 0x0A, 0x00, 0xCA},
        {"NR $23: Ultimax", NordicReplay, -1, 0x23, 0x43, -1, 0x08, 0x0A, 0xC8, 0x00},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CartridgePort port;
        ASSERT_TRUE(port.load(imageOf(row.kind))) << port.cartridge.lastError();
        port.memory.ram[0x8000] = port.memory.ram[0x8001] = 0x08;
        port.memory.ram[0xA000] = port.memory.ram[0xA002] = 0x0A;
        port.cartridge.writeRam(0, 0x43);
        if (row.extended >= 0) port.memory.write(0xDE01, static_cast<uint8_t>(row.extended));
        port.memory.write(0xDE00, row.mode);
        if (row.at8000 >= 0) {
            EXPECT_EQ(port.memory.read(0x8000), row.at8000);
        }
        if (row.atA000 >= 0) {
            EXPECT_EQ(port.memory.read(0xA000), row.atA000);
        }
        port.memory.write(0x8001, 0xC8);
        port.memory.write(0xA002, 0xCA);
        EXPECT_EQ(port.memory.ram[0x8001], row.board8001);
        EXPECT_EQ(port.memory.ram[0xA002], row.boardA002);
        EXPECT_EQ(port.cartridge.readRam(1), row.cart1);
        EXPECT_EQ(port.cartridge.readRam(2), row.cart2);
    }
}

}  // namespace
