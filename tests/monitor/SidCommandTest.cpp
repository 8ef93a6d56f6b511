/*
 * Checks the monitor's "sid" command: its reports, the reset of the audio counters and its
 * refusals. Registers are set through the monitor's own "e" command, and the answers are compared
 * either with fixed lines or with what SIDReports gives for the same chip. The last test takes
 * away first the chip and then the whole backend to show which answers need neither.
 */
#include <gtest/gtest.h>

#include "monitor/MLMonitor.h"
#include "monitor/MLMonitorBackend.h"
#include "sound/SID.h"
#include "sound/SIDReports.h"
#include "support/TextLines.h"
#include "tests/monitor/MonitorTestSupport.h"

namespace {

TEST(SIDCommand, TextsComeFromTheChip) {
    MonitorMachine m;
    SID& sid = *m.parts().sid;
    // The two bytes form $1CD6, or 7382. At the PAL clock of 985248 Hz that is 7382 * 985248 /
    // 16777216, about 433.5 Hz.
    m.run("e D400 $D6");
    m.run("e D401 $1C");
    // $41 is the pulse bit $40 plus the gate bit $01.
    m.run("e D404 $41");
    const std::string voice = m.run("sid voice1");
    EXPECT_TRUE(hasLine(voice, "  FREQ=$1CD6 (433.5 Hz)")) << voice;
    EXPECT_TRUE(hasLine(voice, "  CTRL=$41 (PULSE GATE )"));
    // The low four bits of $D417 choose what goes through the filter; in $F1 they are 1, so voice
    // 1 alone is routed.
    m.run("e D417 $F1");
    m.run("e D418 $1F");
    EXPECT_TRUE(hasLine(m.run("sid filter"), "    Routing:      V1=Y  V2=N  V3=N  EXT=N  bits=$1"));
    expectOutputs(m, {
        {"sid all", SIDReports::describeFilter(sid, "all")},
        {"sid voice2", SIDReports::describeFilter(sid, "voice2")},
        {"sid voice3", SIDReports::describeFilter(sid, "voice3")},
        {"sid voices", SIDReports::describeFilter(sid, "voices")},
        {"sid cutoff", SIDReports::describeCutoffTable(sid)},
        {"sid audio", SIDReports::describeAudio(sid)},
    });
}

TEST(SIDCommand, CutoffPreviewOfThe6581) {
    MonitorMachine m;
    m.parts().sid->setModel(0);
    // The table's last row is $07FF, the highest value of the 11-bit cutoff register.
    const auto l = textLines(m.run("sid cutoff"));
    EXPECT_EQ(l.back(), "  $07FF   1.000    10500.0");
}

TEST(SIDCommand, AudioResetZeroesTheCounters) {
    MonitorMachine m;
    SID& sid = *m.parts().sid;
    for (int i = 0; i < 50; ++i) sid.samples().pullSample();  // an empty ring: 50 underruns
    EXPECT_TRUE(hasLine(m.run("sid audio"), "  Underruns:           50"));
    EXPECT_EQ(m.run("sid audio reset"), "SID audio stats reset.\n");
    // The counters are read from the sample buffer itself, so the reset is proved by more than its
    // message.
    EXPECT_EQ(sid.samples().samplesConsumed(), 0u);
    EXPECT_EQ(sid.samples().underruns(), 0u);
}

TEST(SIDCommand, RefusedWords) {
    MonitorMachine m;
    const std::string help = m.monitor().findCommand("sid")->help();
    EXPECT_EQ(help.size(), 1313u);
    // "ALL" is refused although "all" is known, so the words are case-sensitive.
    expectOutputs(m, {
        {"sid", help},
        {"sid help", help},
        {"sid ?", help},
        {"sid voice4", "Unknown SID subcommand: voice4\nTry: sid help\n"},
        {"sid ALL", "Unknown SID subcommand: ALL\nTry: sid help\n"},
        {"sid audio ?", "Usage: sid audio [reset]\n"},
        {"sid audio stats", "Unknown SID audio subcommand: stats\nUsage: sid audio [reset]\n"},
    });
    m.backend().sid = nullptr;
    expectOutputs(m, {
        {"sid voice1", "SID not attached\n"},
        {"sid cutoff", "SID not attached\n"},
        {"sid audio", "SID not attached\n"},
        {"sid audio reset", "SID not attached\n"},
    });
    // With no backend at all, a bare "sid" still answers with its help, so the help is given
    // before the backend is checked.
    m.monitor().backend = nullptr;
    EXPECT_EQ(m.run("sid all"), "Monitor backend is not attached.\n");
    EXPECT_EQ(m.run("sid"), help);
}

}  // namespace
