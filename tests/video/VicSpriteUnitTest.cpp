// The sprite unit through its own interface: DMA (the Y compares, the MCBASE steps, Y expansion and
// crunch), the slots' bytes and the sequencers, run line by line by SpriteBench as the cycle loop runs
// them. Cycles count from 0 (the chip's diagrams number them one higher).
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "VicUnitBench.h"
#include "video/VicCollisions.h"
#include "video/VicStateChunks.h"

namespace {

// Sprite i's block lives at pointer 0x80 + i ($2000 + 64 i); row k of it holds (i, k, 0x80 | k) with
// the sprite number in the high nibble of the first byte.
void fillSpriteBlocks(SpriteBench& bench) {
    for (int i = 0; i < 8; ++i) {
        bench.ram[0x07F8 + size_t(i)] = uint8_t(0x80 + i);
        for (int k = 0; k < 21; ++k) {
            const size_t base = 0x2000 + 64 * size_t(i) + 3 * size_t(k);
            bench.ram[base] = uint8_t(0x10 * i + 1);
            bench.ram[base + 1] = uint8_t(k);
            bench.ram[base + 2] = uint8_t(0x80 | k);
        }
    }
}

std::array<uint8_t, 3> rowBytes(int sprite, int row) {
    return {uint8_t(0x10 * sprite + 1), uint8_t(row), uint8_t(0x80 | row)};
}

// The colour selects of sprite `s` over line pixels [from, from + count) as a string: '.' nothing
// shown, '1' the sprite's colour, '2' $D025, '3' $D026.
std::string selects(const SpriteBench& bench, int s, int from, int count) {
    std::string out;
    for (int p = from; p < from + count; ++p) out += ".123"[bench.select(s, p)];
    return out;
}

} // namespace

// The Y compares of a line run in the two cycles before sprite 0's pointer cycle - 1 (54 and 55 on
// the 6569): an enable written in time for the second still starts the DMA, a later one waits. Sprite
// 0 started by the second check reads $FF as its row's first byte: BA falls too late for AEC in the
// phi2 of its pointer cycle (spriteenable2).
TEST(VicSpriteUnit, DmaStartsAtEitherCheckAndTheSecondReadsFFAsSpriteZerosFirstByte) {
    struct Case {
        int enableBefore; // $D015 written while the chip stands before this cycle of line 90
        bool dma;
        std::array<uint8_t, 3> fetched;
    };
    for (const Case& tc : {Case{54, true, rowBytes(0, 0)}, Case{55, true, {0xFF, 0, 0x80}}, Case{56, false, {}}}) {
        SpriteBench bench;
        fillSpriteBlocks(bench);
        bench.registers.spriteY[0] = 90;
        bench.runLine(90, [&](int cycle) {
            if (cycle == tc.enableBefore) bench.registers.d015 = 0x01;
        });
        EXPECT_EQ(bench.unit.sprite(0).dma, tc.dma) << tc.enableBefore;
        EXPECT_EQ(bench.unit.dmaMask(), tc.dma ? 0x01 : 0x00) << tc.enableBefore;
        if (tc.dma) { EXPECT_EQ(bench.unit.sprite(0).fetchedBytes, tc.fetched) << tc.enableBefore; }
    }
}

// Once started, a run goes on to its last row whatever $D015 does.
TEST(VicSpriteUnit, DmaStartsOnlyAtTheCheckCycleAndIgnoresLaterDisable) {
    SpriteBench bench;
    fillSpriteBlocks(bench);
    bench.registers.spriteY[0] = 80;
    bench.runLine(80, [&](int cycle) {
        if (cycle == 56) bench.registers.d015 = 0x01; // after both checks: too late for line 80
    });
    EXPECT_FALSE(bench.unit.sprite(0).dma);

    bench.registers.spriteY[0] = 90;
    bench.runLines(81, 89);
    bench.runLine(90, [&](int cycle) {
        if (cycle == 55) { EXPECT_TRUE(bench.unit.sprite(0).dma); }
        if (cycle == 58) bench.registers.d015 = 0x00; // after the display check
    });
    bench.runLines(91, 109);
    bench.runLine(110, [&](int cycle) {
        if (cycle != 62) return;
        EXPECT_TRUE(bench.unit.sprite(0).rowDataLatched);
        EXPECT_EQ(bench.unit.sprite(0).shiftBytes, rowBytes(0, 19));
    });
}

// A sprite disabled between the DMA check that started it and the display check of sprite 0's
// pointer cycle fetches its rows to the end but never shows them (spriteenable4).
TEST(VicSpriteUnit, DisabledBeforeTheDisplayCheckTheRunStaysUnseen) {
    SpriteBench bench;
    fillSpriteBlocks(bench);
    bench.registers.spriteY[0] = 90;
    bench.registers.d015 = 0x01;
    bench.runLine(90, [&](int cycle) {
        if (cycle != 57) return;
        EXPECT_TRUE(bench.unit.sprite(0).dma);
        bench.registers.d015 = 0x00;
    });
    for (int line = 91; line <= 110; ++line) {
        bench.runLine(line, [&](int cycle) {
            if (cycle != 62) return;
            EXPECT_TRUE(bench.unit.sprite(0).dma) << line;
            EXPECT_FALSE(bench.unit.sprite(0).display) << line;
            EXPECT_FALSE(bench.unit.sprite(0).rowDataLatched) << line;
        });
    }
}

// MCBASE moves on by three bytes a line (two in cycle 14, one in 15) and ends the run at 63; with the
// Y-expansion flip-flop toggled at each line's first check a Y-expanded sprite fetches each row on
// two lines. Before a line's last cycle the sprite holds the row that line shows.
TEST(VicSpriteUnit, EachRowShowsOnOneLineOrTwiceYExpanded) {
    for (const bool expanded : {false, true}) {
        SpriteBench bench;
        fillSpriteBlocks(bench);
        bench.registers.spriteY[5] = 60;
        bench.registers.d017 = expanded ? 0x20 : 0x00;
        bench.registers.d015 = 0x20;
        bench.runLine(60);
        const int lines = expanded ? 42 : 21;
        for (int line = 61; line <= 61 + lines; ++line) {
            bench.runLine(line, [&](int cycle) {
                if (cycle != 62) return;
                const VicSprite& s = bench.unit.sprite(5);
                if (line == 61 + lines) {
                    EXPECT_FALSE(s.rowDataLatched) << expanded;
                    return;
                }
                ASSERT_TRUE(s.rowDataLatched) << expanded << " line " << line;
                EXPECT_EQ(s.shiftBytes, rowBytes(5, (line - 61) / (expanded ? 2 : 1))) << expanded << " line " << line;
            });
        }
        EXPECT_FALSE(bench.unit.sprite(5).dma) << expanded;
    }
}

// Sprite crunch: $D017 cleared between the two MCBASE steps of a line whose flip-flop was clear (in
// the cycle before the second, cycle 15) sets the flip-flop in the middle of the step, and MCBASE
// takes the odd bits of MCBASE AND MC and the even bits of MCBASE OR MC, MC being MCBASE + 3 after
// the line's fetches (the spritecrunch readme: row bytes 00 lead to 01, 03 to 07, 06 to 05). Cleared
// before the first step the row moves on as usual; after the second, it is repeated.
TEST(VicSpriteUnit, ClearingYExpansionBetweenTheStepsCrunchesMcbase) {
    struct Case {
        int evenLine; // lines 100, 102, ...: the flip-flop is clear at their first step
        int cycle;    // the chip stands before this cycle when $D017 is cleared
        int mcBase;   // MCBASE after the line's steps
    };
    const Case cases[] = {
        {0, 15, 0x01}, {1, 15, 0x07}, {2, 15, 0x05}, // MCBASE 00, 03, 06 crunched
        {1, 14, 0x06}, {1, 16, 0x03},                // before both steps, after both
    };
    for (const Case& tc : cases) {
        SpriteBench bench;
        fillSpriteBlocks(bench);
        bench.registers.spriteY[0] = 99;
        bench.registers.d017 = 0x01;
        bench.registers.d015 = 0x01;
        const int line = 100 + 2 * tc.evenLine;
        bench.runLines(99, line - 1);
        bench.runLine(line, [&](int cycle) {
            if (cycle == tc.cycle) {
                ASSERT_EQ(bench.unit.sprite(0).mcBase, 3 * tc.evenLine) << line;
                bench.writeD017(0x00, line, cycle);
            }
            if (cycle == 20) { EXPECT_EQ(bench.unit.sprite(0).mcBase, tc.mcBase) << "line " << line << " cycle " << tc.cycle; }
        });
    }
}

// The readme's whole table, from each MCBASE a run can stand at when the crunch comes (set through the
// unit's saved state): 00 -> 01, 01 -> 05, 03 -> 07, 04, 05 and 06 -> 05.
TEST(VicSpriteUnit, CrunchTableOfTheReadme) {
    for (const auto& [before, after] : {std::pair{0, 1}, std::pair{1, 5}, std::pair{3, 7}, std::pair{4, 5},
                                       std::pair{5, 5}, std::pair{6, 5}}) {
        VicSpriteUnit unit;
        unit.setTiming(VicTiming::pal());
        VicRuntimeChunk chunk;
        chunk.sprites[0].dma = true;
        chunk.sprites[0].mcBase = uint8_t(before);
        chunk.sprites[0].mc = uint8_t(before + 3);
        chunk.sprites[0].expandFlop = false;
        unit.load(chunk);
        unit.settleLoaded(false);
        unit.stepBase(2, 0x01);
        EXPECT_EQ(unit.sprite(0).mcBase, before) << "the clear flip-flop holds MCBASE at the first step";
        unit.expandWritten(0x00, 0x01, 100);
        unit.stepBase(1, 0x00);
        EXPECT_EQ(unit.sprite(0).mcBase, after) << before;
        EXPECT_TRUE(unit.sprite(0).dma) << before;
    }
}

// A crunched MCBASE that jumps over 63 does not end the run: only exactly 63 in cycle 15 does.
TEST(VicSpriteUnit, CrunchedRunEndsOnlyAtExactly63) {
    SpriteBench bench;
    fillSpriteBlocks(bench);
    bench.registers.spriteY[0] = 99;
    bench.registers.d017 = 0x01;
    bench.registers.d015 = 0x01;
    bench.runLine(99);
    // Crunch every line (the toggle clears the flip-flop each time): 00 -> 01 -> 05 -> 05 ...: the
    // run never reaches 63.
    for (int line = 100; line < 200; ++line) {
        bench.runLine(line, [&](int cycle) {
            if (cycle == 15) bench.writeD017(0x00, line, cycle);
            if (cycle == 20) bench.writeD017(0x01, line, cycle);
        });
    }
    EXPECT_TRUE(bench.unit.sprite(0).dma);
    EXPECT_EQ(bench.unit.sprite(0).mcBase, 0x05);
}

// The flip-flop toggle of cycle 54 takes a $D017 bit set in the cycle after it: with the bit cleared
// earlier in the line, setting it before cycle 56 lets the toggle clear the flip-flop (the next line
// repeats the row), setting it later leaves the flip-flop set (the row moves on). spritecrunch2. Kept
// clear and set again in the middle of every line, the flip-flop stays reset after the toggle, so
// MCBASE never moves on (sprite stretching).
TEST(VicSpriteUnit, YExpansionToggleTakesABitSetInTheCycleAfterIt) {
    for (int setCycle : {54, 55, 56, 57}) {
        SpriteBench bench;
        fillSpriteBlocks(bench);
        bench.registers.spriteY[0] = 99;
        bench.registers.d017 = 0x01;
        bench.registers.d015 = 0x01;
        bench.runLines(99, 100);
        int before = -1;
        bench.runLine(101, [&](int cycle) {
            if (cycle == 45) bench.writeD017(0x00, 101, cycle);
            if (cycle == setCycle) {
                bench.writeD017(0x01, 101, cycle);
                before = bench.unit.sprite(0).mcBase;
            }
        });
        bench.runLine(102, [&](int cycle) {
            if (cycle != 20) return;
            const bool repeated = setCycle <= 55;
            EXPECT_EQ(bench.unit.sprite(0).mcBase, repeated ? before : before + 3) << "set in cycle " << setCycle;
        });
    }

    SpriteBench bench;
    fillSpriteBlocks(bench);
    bench.registers.d017 = 0x01;
    bench.registers.spriteY[0] = 100;
    bench.registers.d015 = 0x01;
    bench.runLine(100);
    for (int line = 101; line <= 140; ++line) {
        bench.runLine(line, [&](int cycle) {
            if (cycle != 30) return;
            bench.writeD017(0x00, line, cycle);
            bench.writeD017(0x01, line, cycle);
        });
    }
    EXPECT_TRUE(bench.unit.sprite(0).dma);
    EXPECT_EQ(bench.unit.sprite(0).mcBase, 0);
    EXPECT_EQ(bench.unit.sprite(0).shiftBytes, rowBytes(0, 0)) << "row 0 all along";
}

// The write that cycle 55 catches up on is stamped with its frame cycle: a frame later, with no write,
// the same cycle toggles nothing more (a sprite off, Y-expanded: its flip-flop toggles in cycle 54 of
// every line and nowhere else).
TEST(VicSpriteUnit, TheCaughtUpToggleTakesOnlyAWriteOfItsOwnCycle) {
    SpriteBench bench;
    bench.registers.d017 = 0x01;
    bench.runLine(101, [&](int cycle) {
        if (cycle == 45) bench.writeD017(0x00, 101, cycle);
        if (cycle == 55) bench.writeD017(0x01, 101, cycle);
    });
    bench.runLines(102, bench.timing.lines - 1);
    bench.runLines(0, 100);
    bool afterFirstCheck = false;
    bench.runLine(101, [&](int cycle) {
        if (cycle == 55) afterFirstCheck = bench.unit.sprite(0).expandFlop;
        if (cycle == 56) {
            EXPECT_EQ(bench.unit.sprite(0).expandFlop, afterFirstCheck) << "toggled by the last frame's write";
        }
    });
}

// Every slot's three bytes reach the sequencer together, also the slot that straddles the line's end
// (the 6567R8's sprite 3: pointer and byte 0 in the last cycle, bytes 1 and 2 in cycle 0): its
// register loads early in the line from the slot begun in the line before, not from the byte 0
// fetched for the next row at this line's end. Rows alternate $FF 00 00 and $00 00 00 (the last,
// row 20, is $FF 00 00), so each line shows 8 sprite pixels or none.
TEST(VicSpriteUnit, EachLineShowsTheThreeBytesOfOneRow) {
    for (const VicTiming* timing : {&VicTiming::pal(), &VicTiming::ntsc()}) {
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE("lines " + std::to_string(timing->lines) + " sprite " + std::to_string(i));
            SpriteBench bench(*timing);
            const int y = 100;
            for (int k = 0; k < 21; ++k) bench.ram[0x2000 + size_t(3 * k)] = k % 2 ? 0x00 : 0xFF;
            bench.place(i, 100, y, 0x80);
            for (int line = y; line <= y + 23; ++line) {
                bench.runLine(line);
                int lit = 0;
                for (int x = 0; x < VicTiming::kFrameWidth; ++x) lit += bench.unit.present()[size_t(x + VicTiming::kFramePixel)] != 0;
                const int row = line - y - 1;
                EXPECT_EQ(lit, row >= 0 && row <= 20 && row % 2 == 0 ? 8 : 0) << "line " << line;
            }
        }
    }
}

// A sprite's X match loads the sequencer: 24 pixels from line pixel X + 100 (frame x X + 7). Hires
// shows a bit a pixel, multicolour a pair per two pixels (01 $D025, 10 the sprite's colour, 11
// $D026, 00 nothing); X expansion doubles both.
TEST(VicSpriteUnit, SequencerShowsTheRowByModeAndExpansion) {
    struct Case {
        const char* name;
        uint8_t d01c, d01d;
        std::array<uint8_t, 3> row;
        const char* shown; // line pixels 120 on (X 20 on); the sprite stands at X 24
    };
    const Case cases[] = {
        {"hires", 0, 0, {0xF0, 0x00, 0x0F}, "....1111................1111...."},
        {"hires expanded", 0, 1, {0xF0, 0x00, 0x0F}, "....11111111................................11111111...."},
        {"multicolour", 1, 0, {0x1B, 0xE4, 0x00}, "......221133331122.............."},
        {"multicolour expanded", 1, 1, {0x1B, 0xE4, 0x00},
         "........222211113333333311112222........................"},
    };
    for (const Case& tc : cases) {
        SpriteBench bench;
        bench.fill(0x80, tc.row[0], tc.row[1], tc.row[2]);
        bench.place(0, 24, 100, 0x80);
        bench.registers.d01c = tc.d01c;
        bench.registers.d01d = tc.d01d;
        bench.runLines(100, 101);
        const std::string expected = tc.shown;
        EXPECT_EQ(selects(bench, 0, 120, int(expected.size())), expected) << tc.name;
    }
}

// A written X reaches the comparator from line pixel 8c - 4 for a write logged as standing before
// cycle c (ss-xpos): X 56 (line pixel 156) written before cycle 20 is matched there, written a cycle
// later it is not, and the old X (pixel 300) is gone by then.
TEST(VicSpriteUnit, AnXWriteIsComparedFromFourPixelsBeforeItsCycle) {
    for (const auto& [cycle, shownAt] : {std::pair{19, 156}, std::pair{20, 156}, std::pair{21, -1}}) {
        SpriteBench bench;
        bench.fill(0x80, 0x80, 0x00, 0x00);
        bench.place(0, 200, 100, 0x80);
        bench.runLine(100);
        bench.registerLog.logX(101, uint32_t(cycle), 0xD000, 200, 56);
        bench.registers.spriteX[0] = 56;
        bench.runLine(101);
        int first = -1;
        for (int p = 0; p < 504 && first < 0; ++p)
            if (bench.select(0, p)) first = p;
        EXPECT_EQ(first, shownAt) << "written before cycle " << cycle;
    }
}

// Sprite 0's fetch window (X $163-$16E on the 6569) stops its register: the output holds the pixel
// it stood on up to X $169 and shows nothing after. A multicolour pair brought up by the shift at X
// $162, one pixel before the window, is never settled into the output: its first bit shows as a hires
// pixel in the sprite's colour (spritefetchbug, X $136 expanded: "no longer multicolor"). A pair
// settled before the window is held in its own select. Line pixels 446-466 (X $15A-$16E, frame x
// 353-373): '.' nothing, '1' the sprite's colour, '2' $D025, '3' $D026.
TEST(VicSpriteUnit, FetchWindowHoldsTheLastPixelAndLeavesAFreshPairHires) {
    struct Case {
        const char* name;
        int x;
        bool multicolor, expand;
        uint8_t lastByte;
        const char* selects;
    };
    const Case cases[] = {
        {"expanded, pair 10 up at $162", 0x136, true, true, 0x02, "........11111111....."},
        {"expanded, pair 11 up at $162 shows hires", 0x136, true, true, 0x03, "........11111111....."},
        {"expanded, pair 01 up at $162 shows nothing", 0x136, true, true, 0x05, "....2222............."},
        {"expanded, pair 11 settled at $161 is held", 0x138, true, true, 0x0C, "......3333333333....."},
        {"unexpanded, pair 11 up at $162 shows hires", 0x14C, true, false, 0x0F, "......3311111111....."},
        {"hires pixel 11 held", 0x158, false, false, 0xFF, "1111111111111111....."},
    };
    for (const Case& tc : cases) {
        SpriteBench bench;
        bench.fill(0x80, tc.multicolor ? 0x00 : 0xFF, tc.multicolor ? 0x00 : 0xFF, tc.lastByte);
        bench.place(0, tc.x, 110, 0x80);
        bench.registers.d01c = tc.multicolor ? 0x01 : 0x00;
        bench.registers.d01d = tc.expand ? 0x01 : 0x00;
        bench.runLines(110, 120);
        EXPECT_EQ(selects(bench, 0, 446, 21), tc.selects) << tc.name;
    }
}

// Two sprites over the whole run of rows, their collisions taken as the line's drawing takes them:
// whether their pixels met anywhere on the line, including the border and the blanking the frame
// does not show. Each sprite has a fetch window from the pixel before its pointer cycle to pixel 11 of
// it: the shift register stops there, holding its pixel, and an X match inside it shows nothing (the
// gaps of the spritegap and spritescan dumps). The 6567R8's X counter shows $180-$187 twice, so on it
// a match at $187 comes two times, and the pixel after a sprite at $187 is no longer at X $188.
TEST(VicSpriteUnit, FetchWindowsAndTheCounterDecideWhatCollides) {
    struct Case {
        const char* name;
        const VicTiming& timing;
        int a, xa;
        uint32_t patternA;
        int b, xb;
        uint32_t patternB;
        bool collide;
    };
    const VicTiming& pal = VicTiming::pal();
    const VicTiming& ntsc = VicTiming::ntsc();
    const Case cases[] = {
        {"PAL sprite 0 before its window", pal, 0, 0x162, 0x800000, 2, 0x162, 0x800000, true},
        {"PAL sprite 0 at its window's first pixel", pal, 0, 0x163, 0x800000, 2, 0x163, 0x800000, false},
        {"PAL sprite 0 at its window's last pixel", pal, 0, 0x16E, 0x800000, 2, 0x16E, 0x800000, false},
        {"PAL sprite 0 after its window", pal, 0, 0x16F, 0x800000, 2, 0x16F, 0x800000, true},
        {"PAL sprite 5 before its window", pal, 5, 0x1B2, 0x800000, 7, 0x1B2, 0x800000, true},
        {"PAL sprite 5 in its window", pal, 5, 0x1B3, 0x800000, 7, 0x1B3, 0x800000, false},
        {"PAL sprite 5 after its window", pal, 5, 0x1BF, 0x800000, 7, 0x1BF, 0x800000, true},
        {"PAL no X $1F8", pal, 0, 0x1F8, 0xFFFFFF, 1, 0x1F8, 0xFFFFFF, false},
        // Sprite 0 from $14C reaches its window with pixel 22 set and holds it on: sprite 1's pixel 23
        // (X $163) meets it (demusinterruptus). With pixel 22 clear nothing is held.
        {"PAL held pixel", pal, 0, 0x14C, 0x020202, 1, 0x14C, 0x555555, true},
        {"PAL nothing held", pal, 0, 0x14C, 0x020200, 1, 0x14C, 0x555555, false},
        {"NTSC sprite 1 before its window", ntsc, 1, 0x17A, 0x800000, 3, 0x17A, 0x800000, true},
        {"NTSC sprite 1 in its window", ntsc, 1, 0x17B, 0x800000, 3, 0x17B, 0x800000, false},
        {"NTSC sprite 1 at its window's last pixel", ntsc, 1, 0x186, 0x800000, 3, 0x186, 0x800000, false},
        {"NTSC sprite 1 after its window", ntsc, 1, 0x187, 0x800000, 3, 0x187, 0x800000, true},
        {"NTSC sprite 2 at $187, first shown before its window", ntsc, 2, 0x187, 0x800000, 4, 0x187, 0x800000, true},
        {"NTSC sprite 2 at $188, inside its window", ntsc, 2, 0x188, 0x800000, 4, 0x188, 0x800000, false},
        {"NTSC $186 then $187", ntsc, 0, 0x186, 0x400000, 1, 0x187, 0x800000, true},
        {"NTSC $187 then $188 are not neighbours", ntsc, 0, 0x187, 0x400000, 1, 0x188, 0x800000, false},
        {"NTSC $188 then $189", ntsc, 0, 0x188, 0x400000, 1, 0x189, 0x800000, true},
    };
    for (const Case& tc : cases) {
        SpriteBench bench(tc.timing);
        bench.fill(uint8_t(0x80 + tc.a), uint8_t(tc.patternA >> 16), uint8_t(tc.patternA >> 8), uint8_t(tc.patternA));
        bench.fill(uint8_t(0x80 + tc.b), uint8_t(tc.patternB >> 16), uint8_t(tc.patternB >> 8), uint8_t(tc.patternB));
        bench.place(tc.a, tc.xa, 100, uint8_t(0x80 + tc.a));
        bench.place(tc.b, tc.xb, 100, uint8_t(0x80 + tc.b));
        VicCollisions collisions;
        collisions.setTiming(tc.timing);
        collisions.reset();
        for (int line = 90; line < 125; ++line) {
            bench.runLine(line);
            collisions.collideSprites(bench.unit, line, 0, 8 * tc.timing.cyclesPerLine, tc.timing.cyclesPerLine, nullptr);
        }
        const uint8_t bits = uint8_t((1 << tc.a) | (1 << tc.b));
        EXPECT_EQ(collisions.latch(VicCollisions::SpriteSprite), tc.collide ? bits : 0) << tc.name;
    }
}

// From the display event (sprite 0's pointer cycle) to its own window a sprite shows what its slot
// left in the register the line before: on the run's first line (Y) the bytes the slot filled without
// DMA ($FF, the idle byte, $FF), then rows 0-19; on line Y+21 the display is off there, so row 20 is
// never shown. A sprite at an ordinary X shows rows 0-20 on lines Y+1 to Y+21.
TEST(VicSpriteUnit, RightOfTheDisplayEventTheRunStartsWithTheIdleSlotAndLosesItsLastRow) {
    struct Case {
        const VicTiming& timing;
        int x;
        int frameX;
        bool edge;
    };
    for (const Case& tc : {Case{VicTiming::pal(), 100, 107, false}, Case{VicTiming::pal(), 0x168, 367, true},
                           Case{VicTiming::ntsc(), 0x170, 375, true}}) {
        SpriteBench bench(tc.timing);
        for (int k = 0; k < 21; ++k) bench.ram[0x2000 + 3 * size_t(k)] = uint8_t(k + 1);
        bench.place(1, tc.x, 100, 0x80);
        for (int line = 99; line <= 123; ++line) {
            bench.runLine(line);
            int shown = 0;
            for (int i = 0; i < 8; ++i)
                if (bench.select(1, tc.frameX + i + VicTiming::kFramePixel)) shown |= 0x80 >> i;
            const int row = line - 101;
            int expected = row >= 0 && row <= 20 ? row + 1 : 0;
            if (tc.edge && line == 100) expected = 0xFF;
            if (tc.edge && row == 20) expected = 0;
            EXPECT_EQ(shown, expected) << tc.timing.cyclesPerLine << " X " << tc.x << " line " << line;
        }
    }
}
