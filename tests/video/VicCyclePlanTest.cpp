// The fetch plan of a line through its own interface, built from each standard's timing record: the
// cycles of the line's events, the accesses of the two halves, the bus lines the sprite slots and the
// bad line hold, and the plan of plain cycles the cycle loop reads. Cycles count from 0 (the chip's
// diagrams number them one higher).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "video/VicCyclePlan.h"
#include "video/VicTiming.h"

namespace {

std::set<int> cycles(std::initializer_list<std::pair<int, int>> ranges) {
    std::set<int> out;
    for (auto [first, last] : ranges)
        for (int c = first; c <= last; ++c) out.insert(c);
    return out;
}

// The cycles of the line whose plan entry satisfies `pick`.
template <typename Pick>
std::set<int> where(const VicTiming& timing, Pick pick) {
    std::set<int> out;
    for (int c = 0; c < timing.cyclesPerLine; ++c)
        if (pick(c)) out.insert(c);
    return out;
}

} // namespace

// BA drops three cycles before a sprite's first stolen phi2 and AEC in its two cycles; the windows
// of several sprites merge.
TEST(VicCyclePlan, SpriteBusWindowsPerStandard) {
    struct Case {
        const char* name;
        const VicTiming& timing;
        uint8_t mask;
        std::set<int> ba, aec;
    };
    const Case cases[] = {
        {"PAL sprite 0", VicTiming::pal(), 0x01, cycles({{54, 58}}), cycles({{57, 58}})},
        {"PAL sprites 0+2: no free cycle between", VicTiming::pal(), 0x05, cycles({{54, 62}}),
         cycles({{57, 58}, {61, 62}})},
        {"PAL sprites 1, 3, 7", VicTiming::pal(), 0x8A, cycles({{56, 62}, {0, 1}, {5, 9}}),
         cycles({{59, 60}, {0, 1}, {8, 9}})},
        {"PAL sprite 3 wraps into the line", VicTiming::pal(), 0x08, cycles({{60, 62}, {0, 1}}), cycles({{0, 1}})},
        {"PAL all sprites", VicTiming::pal(), 0xFF, cycles({{54, 62}, {0, 9}}), cycles({{57, 62}, {0, 9}})},
        // The 6567R8 steals one cycle later than the 6569 for sprite 0 and one earlier for sprite 7:
        // its two extra cycles lie between sprite 2's slot and sprite 3's, the line's last cycle.
        {"NTSC sprite 0", VicTiming::ntsc(), 0x01, cycles({{55, 59}}), cycles({{58, 59}})},
        {"NTSC sprite 2", VicTiming::ntsc(), 0x04, cycles({{59, 63}}), cycles({{62, 63}})},
        {"NTSC sprite 3 takes the line's last cycle", VicTiming::ntsc(), 0x08, cycles({{61, 64}, {0, 0}}),
         cycles({{64, 64}, {0, 0}})},
        {"NTSC sprite 4", VicTiming::ntsc(), 0x10, cycles({{63, 64}, {0, 2}}), cycles({{1, 2}})},
        {"NTSC sprite 7", VicTiming::ntsc(), 0x80, cycles({{4, 8}}), cycles({{7, 8}})},
    };
    for (const Case& tc : cases) {
        VicCyclePlan plan;
        plan.build(tc.timing);
        EXPECT_EQ(where(tc.timing, [&](int c) { return plan.spriteBus(tc.mask, c) & 1; }), tc.ba) << tc.name;
        EXPECT_EQ(where(tc.timing, [&](int c) { return plan.spriteBus(tc.mask, c) & 2; }), tc.aec) << tc.name;
    }
}

// Where each event of a line falls: the row start in cycle 13, the MCBASE steps in 14 and 15 (the
// background look-ahead with the second), the two DMA checks three and two cycles before sprite 0's
// pointer cycle, the display event in it, the display decision in 57, the next line's latch in the
// first cycle of the bad-line hold, the sprite look-ahead after the line-start fetch windows; the
// bad-line BA window from three cycles before the hold to its end, 40 c-accesses, five r-accesses
// from cycle 10, the 40 g-accesses from 15; the slot that straddles the line's end.
TEST(VicCyclePlan, EventsAndAccessesPerStandard) {
    struct Case {
        const char* name;
        const VicTiming& timing;
        int check1, display, lookAhead, straddling;
    };
    for (const Case& tc : {Case{"PAL", VicTiming::pal(), 54, 57, 10, -1}, Case{"NTSC", VicTiming::ntsc(), 55, 58, 9, 3}}) {
        VicCyclePlan plan;
        plan.build(tc.timing);
        const int last = tc.timing.cyclesPerLine - 1;
        auto eventAt = [&](uint16_t event) { return where(tc.timing, [&](int c) { return plan.at(c).events & event; }); };
        EXPECT_EQ(eventAt(VicCyclePlan::kEvCycle0), cycles({{0, 0}})) << tc.name;
        EXPECT_EQ(eventAt(VicCyclePlan::kEvLineZeroCompare), cycles({{1, 1}})) << tc.name;
        EXPECT_EQ(eventAt(VicCyclePlan::kEvLightPenRearm), cycles({{1, 1}})) << tc.name;
        EXPECT_EQ(eventAt(VicCyclePlan::kEvCycle14), cycles({{13, 13}})) << tc.name;
        EXPECT_EQ(eventAt(VicCyclePlan::kEvMcBase2), cycles({{14, 14}})) << tc.name;
        EXPECT_EQ(eventAt(VicCyclePlan::kEvMcBase1), cycles({{15, 15}})) << tc.name;
        EXPECT_EQ(eventAt(VicCyclePlan::kEvPredict), cycles({{15, 15}})) << tc.name;
        EXPECT_EQ(eventAt(VicCyclePlan::kEvPredictSprites), cycles({{tc.lookAhead, tc.lookAhead}})) << tc.name;
        EXPECT_EQ(VicCyclePlan::spriteLookAheadCycle(tc.timing), tc.lookAhead) << tc.name;
        EXPECT_EQ(eventAt(VicCyclePlan::kEvSpriteCheck1), cycles({{tc.check1, tc.check1}})) << tc.name;
        EXPECT_EQ(eventAt(VicCyclePlan::kEvSpriteCheck2), cycles({{tc.check1 + 1, tc.check1 + 1}})) << tc.name;
        EXPECT_EQ(eventAt(VicCyclePlan::kEvSpriteDisplay), cycles({{tc.display, tc.display}})) << tc.name;
        EXPECT_EQ(eventAt(VicCyclePlan::kEvCycle58), cycles({{57, 57}})) << tc.name;
        EXPECT_EQ(eventAt(VicCyclePlan::kEvLatch), cycles({{14, 14}})) << tc.name;
        EXPECT_EQ(eventAt(VicCyclePlan::kEvLast), cycles({{last, last}})) << tc.name;
        EXPECT_EQ(where(tc.timing, [&](int c) { return plan.at(c).badBus & 1; }), cycles({{11, 53}})) << tc.name;
        EXPECT_EQ(where(tc.timing, [&](int c) { return plan.at(c).badBus & 2; }), cycles({{14, 53}})) << tc.name;
        EXPECT_EQ(where(tc.timing, [&](int c) { return plan.at(c).refreshAccess >= 0; }), cycles({{10, 14}})) << tc.name;
        EXPECT_EQ(where(tc.timing, [&](int c) { return plan.at(c).graphicsCell >= 0; }), cycles({{15, 54}})) << tc.name;
        EXPECT_EQ(plan.at(15).graphicsCell, 0) << tc.name;
        EXPECT_EQ(plan.at(54).graphicsCell, 39) << tc.name;
        for (int s = 0; s < 8; ++s) {
            const int p = tc.timing.spritePointerCycle[s];
            EXPECT_EQ(plan.at(p).pointerSprite, s) << tc.name << " sprite " << s;
            EXPECT_EQ(plan.at(tc.timing.wrapCycle(p + 1)).dataSprite, s) << tc.name << " sprite " << s;
        }
        EXPECT_EQ(plan.straddlingSprite(), tc.straddling) << tc.name;
    }
}

// The plan of plain cycles: a cycle with an event, a bad line's window or a running sprite's slot
// goes through the general path; the others carry the sprite bus lines and name the pointer fetch.
// Line 0 alone has work in cycle 1. A collision scheduled in a cycle makes it general until applied.
TEST(VicCyclePlan, PlainCyclesFollowBadLineDmaAndCollisions) {
    const VicTiming& timing = VicTiming::pal();
    VicCyclePlan plan;
    plan.build(timing);
    auto general = [&](uint8_t mask, VicCyclePlan::Variant variant) {
        plan.rebuild(mask, variant);
        return where(timing, [&](int c) { return plan.step(c) & VicCyclePlan::kStepGeneral; });
    };
    const std::set<int> events = cycles({{0, 0}, {10, 10}, {13, 15}, {54, 55}, {57, 57}, {62, 62}});
    std::set<int> lineZero = events;
    lineZero.insert(1);
    std::set<int> badLine = events;
    for (int c = 11; c <= 53; ++c) badLine.insert(c);
    std::set<int> sprite0 = events;
    sprite0.insert({57, 58});
    EXPECT_EQ(general(0, VicCyclePlan::kPlanLine), events);
    EXPECT_EQ(general(0, VicCyclePlan::kPlanLineZero), lineZero);
    EXPECT_EQ(general(0, VicCyclePlan::kPlanBadLine), badLine);
    EXPECT_EQ(general(0x01, VicCyclePlan::kPlanLine), sprite0);
    EXPECT_TRUE(plan.builtFor(0x01));

    plan.settle(0x01, VicCyclePlan::kPlanLine); // built for this mask: the line's plan is taken as it stands
    EXPECT_EQ(plan.step(56), VicCyclePlan::kStepBaLow) << "sprite 0's BA warning";
    EXPECT_EQ(plan.step(59), VicCyclePlan::kStepPointer | 1 << VicCyclePlan::kStepSpriteShift) << "sprite 1's pointer";
    EXPECT_EQ(plan.step(30), 0);

    plan.scheduleCollision(30, 0x01, VicCyclePlan::kPlanLine);
    EXPECT_EQ(plan.step(30), VicCyclePlan::kStepGeneral);
    EXPECT_TRUE(plan.at(30).events & VicCyclePlan::kEvCollision);
    plan.collisionApplied(30, 0x01, VicCyclePlan::kPlanLine);
    EXPECT_EQ(plan.step(30), 0);
    plan.scheduleCollision(31, 0x01, VicCyclePlan::kPlanLine);
    plan.clearCollisions(0x01, VicCyclePlan::kPlanLine);
    EXPECT_EQ(plan.step(31), 0);
}

// The idle accesses of the sprite slots without DMA, by the cycle the chip stands before: a slot's
// second cycle (its idle access) has run from the cycle after it; slots whose second cycle wraps into
// the next line have not.
TEST(VicCyclePlan, IdleAccessesOfTheSlotsRunBeforeACycle) {
    VicCyclePlan plan;
    plan.build(VicTiming::pal());
    EXPECT_EQ(plan.idleFetchedBefore(0), 0x00);
    EXPECT_EQ(plan.idleFetchedBefore(1), 0x00) << "sprite 3's idle access is cycle 1";
    EXPECT_EQ(plan.idleFetchedBefore(2), 0x08);
    EXPECT_EQ(plan.idleFetchedBefore(10), 0xF8);
    EXPECT_EQ(plan.idleFetchedBefore(59), 0xF9);
    EXPECT_EQ(plan.idleFetchedBefore(62), 0xFB);
}

// The monitor's record of a cycle: who owns it, what it fetches and which bus lines are low.
TEST(VicCyclePlan, BusRecordOfACycle) {
    const VicTiming& timing = VicTiming::pal();
    VicCyclePlan plan;
    plan.build(timing);
    const std::array<uint8_t, 8> mcBase{9, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        int cycle;
        bool bad;
        uint8_t dma;
        VicBusSlot owner;
        VicFetchKind kind;
        bool ba, aec;
        int spriteByte;
    };
    const Case cases[] = {
        {20, true, 0, VicBusSlot::CharMatrix, VicFetchKind::BADLINE, true, true, -1},
        {11, true, 0, VicBusSlot::None, VicFetchKind::REFRESH, true, false, -1},
        {20, false, 0, VicBusSlot::None, VicFetchKind::CPU, false, false, -1},
        {57, false, 0x01, VicBusSlot::SpritePtr0, VicFetchKind::SPRITEPTR, true, true, 9},
        {58, false, 0x01, VicBusSlot::SpriteData0, VicFetchKind::SPRITEDATA, true, true, 10},
        {57, false, 0x00, VicBusSlot::SpritePtr0, VicFetchKind::CPU, false, false, -1},
        {55, false, 0x01, VicBusSlot::None, VicFetchKind::IDLE, true, false, -1},
    };
    for (const Case& tc : cases) {
        const VicBusCycleInfo info = plan.record(timing, tc.cycle, tc.bad, tc.bad, tc.dma, mcBase);
        EXPECT_EQ(info.owner, tc.owner) << tc.cycle;
        EXPECT_EQ(info.fetchKind, tc.kind) << tc.cycle;
        EXPECT_EQ(info.baLow, tc.ba) << tc.cycle;
        EXPECT_EQ(info.aecLow, tc.aec) << tc.cycle;
        EXPECT_EQ(info.spriteByte, tc.spriteByte) << tc.cycle;
    }
}
