// The earlier fetch map: one line per cycle with the owning bus slot, its refusals and NTSC's length.
#include <gtest/gtest.h>

#include <string>

#include "monitor/VicReports.h"
#include "support/TextLines.h"
#include "tests/monitor/MonitorTestSupport.h"

namespace {

TEST(EarlyFetchMap, CycleLinesRefusalsAndTheNtscLine) {
    MonitorMachine m;
    ASSERT_GT(m.machine.bootToReady(), 0);
    // A line without sprite DMA: cycle 7 owns nothing and prints with one leading blank.
    const std::string map = m.run("vic map 100");
    EXPECT_TRUE(hasLine(map, " 7: None")) << map;
    EXPECT_TRUE(hasLine(map, "57: SpritePtr0"));
    EXPECT_TRUE(hasLine(map, "Badline: No"));
    EXPECT_EQ(textLines(map).size(), 5u + 63u);

    EXPECT_EQ(m.run("vic map 312"), "Invalid raster: 312\n");
    EXPECT_EQ(printRasterFetchMap(m.backend(), 0xFFFFFFFFu), "Invalid raster: -1\n");

    m.vic().setVideoMode(VideoMode::NTSC);
    const std::string ntsc = m.run("vic map 200");
    EXPECT_EQ(textLines(ntsc).size(), 5u + 65u);
    EXPECT_TRUE(hasLine(ntsc, "57: None")) << ntsc;
    EXPECT_TRUE(hasLine(ntsc, "64: SpritePtr3")) << ntsc; // the 6567R8 fetches it in the line's last cycle
    EXPECT_EQ(m.run("vic map 263"), "Invalid raster: 263\n");

    Vic* vic = m.backend().vic;
    m.backend().vic = nullptr;
    EXPECT_EQ(printRasterFetchMap(m.backend(), 51), "VIC not available\n");
    m.backend().vic = vic;
}

} // namespace
