#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "VicFixture.h"
#include "board/CIA2.h"

namespace {

LineBus recordLine(VicRig& rig, int line) { return rig.recordLine(line); }

std::set<int> range(int first, int last) {
    std::set<int> out;
    for (int c = first; c <= last; ++c) out.insert(c);
    return out;
}

} // namespace

// The raster X counter of each standard: from cycleZeroX at the start of cycle 0 on to the end of its
// nine bits, then from 0; the 6569 leaves out $1F8-$1FF, the 6567R8 shows $180-$187 twice (the
// second time from line pixel 492). Line pixel p shows on frame x p - 93 in both.
TEST(VicTiming, RasterXPerStandard) {
    struct Case {
        const VicTiming& timing;
        int pixel, x;
    };
    for (const Case& tc : {Case{VicTiming::pal(), 0, 0x194}, Case{VicTiming::pal(), 99, 0x1F7}, Case{VicTiming::pal(), 100, 0},
                           Case{VicTiming::pal(), 503, 403}, Case{VicTiming::ntsc(), 0, 0x19C}, Case{VicTiming::ntsc(), 100, 0},
                           Case{VicTiming::ntsc(), 484, 0x180}, Case{VicTiming::ntsc(), 491, 0x187},
                           Case{VicTiming::ntsc(), 492, 0x180}, Case{VicTiming::ntsc(), 499, 0x187},
                           Case{VicTiming::ntsc(), 500, 0x188}, Case{VicTiming::ntsc(), 519, 0x19B}}) {
        EXPECT_EQ(tc.timing.rasterXAtPixel(tc.pixel), tc.x) << tc.timing.cyclesPerLine << " pixel " << tc.pixel;
    }
    EXPECT_EQ(VicTiming::pal().rasterX(12), 0x1F4);
    EXPECT_EQ(VicTiming::pal().rasterX(13), 0x004) << "past $1F7 the 6569 counts on from 0";
    EXPECT_EQ(VicTiming::ntsc().rasterX(12), 0x1FC);
    EXPECT_EQ(VicTiming::ntsc().rasterX(13), 0x004);
    EXPECT_EQ(VicTiming::cycleToX(16), 128 - 93);
    EXPECT_EQ(VicTiming::cycleToX(5), 0);
    EXPECT_EQ(VicTiming::pal().cellsFetchedBefore(15), 0);
    EXPECT_EQ(VicTiming::pal().cellsFetchedBefore(20), 5);
    EXPECT_EQ(VicTiming::pal().cellsFetchedBefore(62), 40);
    EXPECT_EQ(VicTiming::pal().wrapCycle(-1), 62);
    EXPECT_EQ(VicTiming::ntsc().wrapCycle(65), 0);
}

TEST(VicTiming, FrameReturnsToOriginWithOneFinishedFrame) {
    for (auto [mode, cycles] : {std::pair{VideoMode::PAL, 19656}, std::pair{VideoMode::NTSC, 17095}}) {
        VicRig rig(mode);
        EXPECT_EQ(rig.vic.timing->cyclesPerFrame(), uint32_t(cycles));
        rig.vic.tick(cycles - 1);
        EXPECT_EQ(rig.vic.frameReady, 0);
        rig.vic.tick(1);
        EXPECT_EQ(rig.vic.rasterLine, 0);
        EXPECT_EQ(rig.vic.rasterCycle, 0);
        EXPECT_EQ(rig.vic.frameReady, 1);
    }
}

TEST(VicTiming, ZeroAndNegativeTicksChangeNothing) {
    VicRig rig;
    rig.vic.tick(100);
    rig.vic.tick(0);
    rig.vic.tick(-5);
    EXPECT_EQ(rig.vic.rasterLine, 1);
    EXPECT_EQ(rig.vic.rasterCycle, 100 - 63);
}

// The bad line of the default screen (DEN on, YSCROLL 3) with no sprites: BA three cycles ahead of
// the first of 40 matrix steals, in the same cycles in both standards.
TEST(VicBus, BadLineWindowsAndFortyMatrixFetches) {
    struct Case {
        VideoMode mode;
        int baFirst, aecFirst, last;
    };
    for (const Case& tc : {Case{VideoMode::PAL, 11, 14, 53}, Case{VideoMode::NTSC, 11, 14, 53}}) {
        VicRig rig(tc.mode);
        for (int i = 0; i < 40; ++i) rig.memory.ram[0x0400 + 40 + i] = uint8_t(0xA0 + i);
        for (int i = 0; i < 40; ++i) rig.memory.colorRam[40 + i] = uint8_t(i & 0x0F);
        LineBus first = recordLine(rig, 51); // row 0
        EXPECT_EQ(first.baLow, range(tc.baFirst, tc.last));
        EXPECT_EQ(first.aecLow, range(tc.aecFirst, tc.last));
        EXPECT_EQ(first.aecLow.size(), 40u);
        EXPECT_EQ(rig.vic.matrix.counters().vmliFetchIndex, 40);

        recordLine(rig, 59); // row 1: every column fetched, column 0 included
        EXPECT_TRUE(rig.vic.matrix.latch().valid);
        EXPECT_EQ(rig.vic.matrix.latch().row, 1);
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(rig.vic.matrix.latch().fetched[size_t(i)], 1) << i;
            EXPECT_EQ(rig.vic.matrix.latch().codes[size_t(i)], 0xA0 + i) << i;
            EXPECT_EQ(rig.vic.matrix.latch().colors[size_t(i)], i & 0x0F) << i;
        }
        LineBus idle = recordLine(rig, 60);
        EXPECT_TRUE(idle.baLow.empty());
        EXPECT_TRUE(idle.aecLow.empty());
    }
}

TEST(VicBus, SpriteZeroAloneStealsItsCycles) {
    VicRig rig(VideoMode::PAL);
    rig.vic.writeRegister(0xD001, 100);
    rig.vic.writeRegister(0xD015, 0x01);
    LineBus bus = recordLine(rig, 101);
    EXPECT_EQ(bus.baLow, (std::set<int>{54, 55, 56, 57, 58}));
    EXPECT_EQ(bus.aecLow, (std::set<int>{57, 58}));

    VicBusCycleInfo info = VicBusRecord::of(rig.vic, 102, 58);
    EXPECT_EQ(info.owner, VicBusSlot::SpriteData0);
    EXPECT_EQ(info.spriteByte, 4); // bytes 1 and 2 of the row MCBASE 3 starts
    EXPECT_EQ(info.fetchKind, VicFetchKind::SPRITEDATA);
}

TEST(VicBus, PointersAreFetchedWithoutDmaAndIdleCyclesReadTheBankTop) {
    VicRig rig(VideoMode::PAL);
    rig.memory.ram[0x07F8 + 3] = 0x5A; // sprite 3's pointer, fetched in cycle 0
    rig.memory.ram[0x3FFF] = 0x3C;
    LineBus bus = recordLine(rig, 20);
    EXPECT_TRUE(bus.baLow.empty());
    EXPECT_TRUE(bus.aecLow.empty());
    EXPECT_EQ(rig.vic.sprites.sprite(3).pointer, 0x5A);
    EXPECT_EQ(rig.vic.sprites.dataBases()[3], 0x5A * 64);
    // The last cycle of the line is idle: the bus keeps the byte at $3FFF.
    EXPECT_EQ(rig.vic.busValue, 0x3C);
    // Not through the register's spare bits, which read 1 whatever the bus holds.
    EXPECT_EQ(rig.vic.readRegister(0xD016) & 0xC0, 0xC0);
}

TEST(VicBus, BusLinesReachTheProcessorFields) {
    VicRig rig(VideoMode::NTSC);
    rig.runTo(51, 20);
    EXPECT_FALSE(rig.vic.baOut);
    EXPECT_EQ(rig.vic.aecHigh, 0);
    VicBusCycleInfo info = VicBusRecord::of(rig.vic, 51, 20);
    EXPECT_EQ(info.owner, VicBusSlot::CharMatrix);
    EXPECT_EQ(info.matrixColumn, 6);
    EXPECT_TRUE(info.badlineSteal);
    EXPECT_FALSE(VicBusRecord::of(rig.vic, 52, 20).baLow);
    EXPECT_EQ(VicBusRecord::of(rig.vic, 400, 0).spriteIndex, -1);
}

// 25 rows are fetched whatever RSEL says; RSEL moves only the border.
TEST(VicRows, TwentyFourRowModeStillCountsTwentyFiveRows) {
    for (uint8_t d011 : {uint8_t(0x1B), uint8_t(0x13)}) {
        VicRig rig(VideoMode::PAL);
        rig.vic.writeRegister(0xD011, d011);
        for (int i = 0; i < 40; ++i) rig.memory.ram[0x0400 + 960 + i] = uint8_t(i + 1);
        recordLine(rig, 243); // the 25th bad line
        EXPECT_EQ(rig.vic.matrix.counters().vmliBase, 960) << int(d011);
        EXPECT_EQ(rig.vic.matrix.latch().codes[39], 40) << int(d011);
        rig.runTo(251, 0);
        EXPECT_FALSE(rig.vic.matrix.counters().displayEnabled);
    }
}

TEST(VicRows, DenClearAtLine48SuppressesBadLinesForTheFrame) {
    VicRig rig(VideoMode::PAL);
    rig.vic.writeRegister(0xD011, 0x0B);
    rig.runTo(49, 1);
    EXPECT_FALSE(rig.vic.matrix.counters().denSeenOn30);
    rig.vic.writeRegister(0xD011, 0x1B); // cycle 0 of line 49: too late
    LineBus bus = recordLine(rig, 51);
    EXPECT_TRUE(bus.aecLow.empty());
    EXPECT_EQ(rig.vic.matrix.counters().firstBadlineY, -1);

    // Set in the last cycle of line 48 it counts: any cycle of the line does.
    VicRig late(VideoMode::PAL);
    late.vic.writeRegister(0xD011, 0x0B);
    late.runTo(49, 0);
    late.vic.writeRegister(0xD011, 0x1B);
    EXPECT_TRUE(late.vic.matrix.counters().denSeenOn30);
    EXPECT_EQ(late.recordLine(51).aecLow.size(), 40u);
}

TEST(VicRows, YScrollWriteAfterTheCheckMovesOnlyBa) {
    VicRig rig(VideoMode::PAL);
    rig.runTo(52, 20);
    rig.vic.writeRegister(0xD011, 0x1C); // YSCROLL 4 makes line 52 a bad line from now on
    rig.vic.tick(1);
    EXPECT_FALSE(rig.vic.baOut);
    EXPECT_TRUE(rig.vic.aecOut);
    EXPECT_FALSE(rig.vic.matrix.counters().badLineSampled);
}

// The bank bits come straight from CIA2's port: a $DD00 write reaches the fetches of the next line
// (the Ultimax pictures: a bank switched at the end of line $51 shows in line $52's g-accesses).
TEST(VicTiming, BankChangeReachesTheNextLinesFetches) {
    VicRig rig(VideoMode::PAL);
    CIA2 cia2;
    rig.vic.bankSource = &cia2;
    rig.memory.ram[0x3FFF] = 0x11;
    rig.memory.ram[0x7FFF] = 0x44;
    cia2.ddra = 0x03;
    cia2.pra = 0x03; // bank 0

    rig.runTo(30, 5);
    cia2.pra = 0x02; // bank 1 from cycle 5 of line 30
    rig.runTo(30, 62);
    rig.vic.tick(1); // idle cycle at the end of line 30
    EXPECT_EQ(rig.vic.busValue, 0x11);
    rig.runTo(31, 62);
    rig.vic.tick(1);
    EXPECT_EQ(rig.vic.busValue, 0x44);
    EXPECT_EQ(rig.vic.bus.lineBank(31), 0x4000);

    rig.runTo(40, 0);
    cia2.pra = 0x03; // in the last cycle of line 39: line 40 fetches from bank 0
    rig.runTo(40, 62);
    rig.vic.tick(1);
    EXPECT_EQ(rig.vic.busValue, 0x11);
}

// Most cycles run from the line's cycle plan, which is rebuilt when the bad-line condition, the
// sprite DMA or the scheduled collisions change. Whatever changes them, every cycle must leave the bus
// lines the monitor's bus record (worked out from the chip's state on its own) gives for it, and an
// idle cycle the byte at $3FFF on the bus.
TEST(VicBus, CyclePlanFollowsEveryChangeOfTheLine) {
    struct Case {
        const char* name;
        VideoMode mode;
        uint8_t enable, expandY;
        bool scrollWrites; // YSCROLL written in cycle 5 of each line, making or cancelling bad lines
        bool reload;       // the state saved and loaded into a fresh chip in the middle of a line
    };
    const Case cases[] = {
        {"sprites starting and ending over bad lines", VideoMode::PAL, 0x89, 0x08, false, false},
        {"all sprites, overlapping (collisions)", VideoMode::PAL, 0xFF, 0x0F, false, false},
        {"bad lines made and cancelled mid-frame", VideoMode::PAL, 0x41, 0x00, true, false},
        {"NTSC, sprites and scroll writes", VideoMode::NTSC, 0xC3, 0x42, true, false},
        {"a load in the middle of a line", VideoMode::PAL, 0x99, 0x10, true, true},
    };
    for (const Case& tc : cases) {
        auto rig = std::make_unique<VicRig>(tc.mode);
        auto setUp = [](VicRig& r) {
            r.memory.ram[0x3FFF] = 0xA7;
            for (int k = 0; k < 64; ++k) r.memory.ram[0x2000 + k] = uint8_t(0xF0 | k);
            for (int i = 0; i < 8; ++i) r.memory.ram[0x07F8 + i] = 0x80;
        };
        setUp(*rig);
        for (unsigned i = 0; i < 8; ++i) {
            rig->vic.writeRegister(0xD000 + 2 * i, uint8_t(40 + 6 * i));
            rig->vic.writeRegister(0xD001 + 2 * i, uint8_t(45 + 13 * i));
        }
        rig->vic.writeRegister(0xD017, tc.expandY);
        rig->vic.writeRegister(0xD015, tc.enable);
        rig->runTo(30, 0);
        for (int line = 30; line < 200; ++line) {
            for (int c = 0; c < rig->cyclesPerLine(); ++c) {
                if (tc.scrollWrites && c == 5 && line >= 60 && line < 120)
                    rig->vic.writeRegister(0xD011, uint8_t(0x18 | ((line + (line & 4 ? 0 : 1)) & 7)));
                if (tc.reload && line == 100 && c == 30) {
                    auto fresh = std::make_unique<VicRig>(tc.mode);
                    fresh->memory.ram = rig->memory.ram;
                    ASSERT_TRUE(loadBytes(fresh->vic, saveBytes(rig->vic))) << tc.name;
                    rig = std::move(fresh);
                }
                rig->vic.tick(1);
                const VicBusCycleInfo info = VicBusRecord::of(rig->vic, line, c);
                ASSERT_EQ(rig->vic.baOut, !info.baLow) << tc.name << " line " << line << " cycle " << c;
                ASSERT_EQ(rig->vic.aecOut, !info.aecLow) << tc.name << " line " << line << " cycle " << c;
                if (info.owner == VicBusSlot::None) {
                    ASSERT_EQ(rig->vic.busValue, 0xA7) << tc.name << " line " << line << " cycle " << c;
                }
            }
        }
    }
}
