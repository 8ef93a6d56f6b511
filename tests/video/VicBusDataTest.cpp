// What the chip leaves on the data bus in phi1: the byte the processor reads from open I/O space.
#include <gtest/gtest.h>

#include <string>

#include "VicFixture.h"
#include "board/PLA.h"

namespace {

// Memory marked so that each kind of phi1 access reads a byte of its own: refresh $3F00-$3FFE $55,
// the idle address $3FFF $FF, the ECM g-access $39FF $AA and sprite n's pointer n.
void markFetchSources(VicRig& rig) {
    for (uint16_t a = 0x3F00; a < 0x3FFF; ++a) rig.memory.ram[a] = 0x55;
    rig.memory.ram[0x3FFF] = 0xFF;
    rig.memory.ram[0x39FF] = 0xAA;
    for (int n = 0; n < 8; ++n) rig.memory.ram[0x07F8 + size_t(n)] = uint8_t(n);
}

char kindOf(uint8_t value) {
    switch (value) {
    case 0xAA: return 'g';
    case 0x55: return 'r';
    case 0xFF: return 'i';
    default: return value < 8 ? char('0' + value) : '?';
    }
}

// The phi1 access of every cycle of `line`, one letter a cycle.
std::string phi1Map(VicRig& rig, int line) {
    std::string map;
    for (int c = 0; c < rig.cyclesPerLine(); ++c) {
        rig.runTo(line, c);
        rig.vic.tick(1);
        map += kindOf(rig.vic.phi1Data());
    }
    return map;
}

} // namespace

// An idle line with ECM set (display off): pointers, refresh, g-accesses from $39FF and the idle
// cycles between them, as real 6569 and 6567R8 chips show them to a processor reading open I/O.
TEST(VicBusData, Phi1AccessesOfALinePerStandard) {
    const std::string g40(40, 'g');
    const struct {
        VideoMode mode;
        std::string expected;
    } cases[] = {
        {VideoMode::PAL, "3i4i5i6i7irrrrr" + g40 + "ii0i1i2i"},
        {VideoMode::NTSC, "i4i5i6i7iirrrrr" + g40 + "iii0i1i2i3"},
    };
    for (const auto& tc : cases) {
        VicRig rig(tc.mode);
        markFetchSources(rig);
        rig.vic.writeRegister(0xD011, 0x4B);
        EXPECT_EQ(phi1Map(rig, 20), tc.expected) << (tc.mode == VideoMode::PAL ? "PAL" : "NTSC");
    }
}

// The refresh counter starts at $FF in line 0 and counts down once per r-access.
TEST(VicBusData, RefreshAddressCountsDownFromLineZero) {
    VicRig rig;
    for (int i = 0; i < 256; ++i) rig.memory.ram[0x3F00 + size_t(i)] = uint8_t(i);
    for (const auto& [line, first] : {std::pair{0, 0xFF}, std::pair{1, 0xFA}, std::pair{52, 0xFF - 5 * 52 + 256}}) {
        rig.runTo(line, 10);
        for (int k = 0; k < 5; ++k) {
            rig.vic.tick(1);
            EXPECT_EQ(rig.vic.phi1Data(), uint8_t(first - k)) << line << " access " << k;
        }
    }
}

// In display state the g-access reads the character the line buffer names; a read of open I/O
// ($DE00 without a cartridge) returns it.
TEST(VicBusData, OpenIoReadsTheGraphicsFetch) {
    VicRig rig;
    PLA pla;
    rig.memory.pla = &pla;
    rig.memory.write(0x0000, 0x2F);
    rig.memory.write(0x0001, 0x37);
    rig.memory.ram[0x0400 + 40 * 6 + 3] = 0x42; // row 6, column 3
    rig.memory.charRom[0x42 * 8 + 1] = 0x9C;    // rc 1 on line 100
    rig.runTo(100, 15 + 3);
    rig.vic.tick(1);
    EXPECT_EQ(rig.vic.phi1Data(), 0x9C);
    EXPECT_EQ(rig.memory.read(0xDE00), 0x9C);
}

// In the Ultimax view bank offset $3FFF is the cartridge's $FFFF: the idle fetch takes it there.
TEST(VicBusData, IdleFetchHonoursTheUltimaxView) {
    VicRig rig;
    rig.memory.ram[0x3FFF] = 0x11;
    rig.memory.cartHiE000.assign(0x2000, 0);
    rig.memory.cartHiE000[0x1FFF] = 0x77;
    rig.memory.ultimaxVideo = true;
    rig.runTo(20, 56); // an idle cycle
    rig.vic.tick(1);
    EXPECT_EQ(rig.vic.busValue, 0x77);
    EXPECT_EQ(rig.vic.phi1Data(), 0x77);
    rig.memory.ultimaxVideo = false;
    rig.runTo(21, 56);
    rig.vic.tick(1);
    EXPECT_EQ(rig.vic.busValue, 0x11);
}

// A bad line forced in idle state: the g-access in the half-cycle after the write reads $38FF (on a
// 6569 the byte shows in the cell before the shifted row: vsp-tester), the ones after it run in
// display state on the floating matrix bytes. The g-access before the write stays an idle one.
TEST(VicBusData, BadLineForcedInIdleStateFetchesFrom38FF) {
    VicRig rig;
    rig.memory.ram[0x3FFF] = 0x11;
    rig.memory.ram[0x38FF] = 0x5E;
    rig.runTo(105, 0);
    rig.vic.writeRegister(0xD011, 0x18); // YSCROLL 0: row 6 ends idle at line 106, no bad line before 112
    rig.runTo(108, 31);
    rig.vic.tick(1); // the idle g-access of cycle 31
    EXPECT_FALSE(rig.vic.matrix.counters().displayEnabled);
    EXPECT_EQ(rig.vic.phi1Data(), 0x11);
    rig.vic.writeRegister(0xD011, 0x18 | (108 & 7)); // written in the processor's half of cycle 31
    EXPECT_EQ(rig.vic.phi1Data(), 0x11);
    rig.vic.tick(1);
    EXPECT_EQ(rig.vic.phi1Data(), 0x5E);
    rig.vic.tick(1);
    EXPECT_NE(rig.vic.phi1Data(), 0x5E);
}
