/*
 * Runs a PAL chip with a trace manager attached, first with tracing off and then on for one raster
 * line, and counts the buffered records by their text.
 */
#include <gtest/gtest.h>

#include <string>

#include "VicFixture.h"
#include "diagnostics/TraceManager.h"

namespace {

int countContaining(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    // The comparison adds 0 or 1, so a line holding the text twice still counts once.
    for (const auto& line : lines) n += line.find(text) != std::string::npos;
    return n;
}

} // namespace

TEST(VicTrace, RecordsFollowTheVicDetailsAndNothingWhenOff) {
    VicRig rig(VideoMode::PAL);
    TraceManager trace;
    rig.vic.traceManager = &trace;
    rig.vic.writeRegister(0xD001, 52);
    rig.vic.writeRegister(0xD015, 0x01);
    rig.runTo(53, 0);
    EXPECT_EQ(trace.bufferedLineCount(), 0u); // tracing off

    trace.setEnabled(true);
    trace.setCategory(TraceCategory::Vic, true);
    trace.setVicDetails(true);
    rig.runTo(54, 0); // row 0's second line, sprite 0 mid-DMA
    rig.vic.writeRegister(0xD020, 3);
    const auto lines = trace.bufferedLines();
    EXPECT_GE(countContaining(lines, "[VIC:BUS] reason=sprite-warn"), 1);
    EXPECT_GE(countContaining(lines, "[VIC:BUS] reason=sprite-steal"), 1);
    // One record for each of the row's three bytes.
    EXPECT_EQ(countContaining(lines, "[VIC:SPRITE] data fetch spr=0"), 3);
    EXPECT_EQ(countContaining(lines, "[VIC:CYCLE] cycle-14 raster=53"), 1);
    EXPECT_EQ(countContaining(lines, "[VIC:REG] $D020 old=$00 new=$03"), 1);
    EXPECT_EQ(countContaining(lines, "phase=row-latched"), 1);
}
