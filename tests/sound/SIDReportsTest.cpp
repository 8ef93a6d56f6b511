/*
 * Puts a real SID into a known state through register writes, clocking and sample pulls, then
 * compares the text that SIDReports builds with literal expected lines. Spacing, hex case and line
 * order are part of those strings, so a change in a report's layout has to be repeated here. The
 * audio tests do not set counters directly: generate and consume move them through the chip's own
 * ring, and the order of the two decides which pulls become underruns.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sound/SID.h"
#include "sound/SIDReports.h"
#include "support/TextLines.h"

namespace {

// Resumes one character after each hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
size_t countOf(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

// Selects video mode 1 up front, which gives the 985248 Hz clock behind the frequency and timing
// values expected below.
struct PalSid {
    PalSid() { sid.setVideoMode(1); }
    void write(uint8_t reg, uint8_t value) { sid.writeRegister(0xD400 + reg, value); }
    SID sid{44100.0};
};

TEST(SIDReports, VoiceLinesShowRegistersInTheirFormats) {
    PalSid p;
    // The two frequency bytes form $1CD6 = 7382, and 7382 * 985248 / 2^24 gives the 433.5 Hz
    // expected below.
    p.write(0x00, 0xD6);
    p.write(0x01, 0x1C);
    p.write(0x02, 0x00);
    p.write(0x03, 0x08);
    p.write(0x05, 0x9A);
    p.write(0x06, 0xBC);
    p.write(0x04, 0x41);
    p.sid.clock(3);  // the gate reaches the envelope's state through its pipeline
    const std::string text = SIDReports::describeFilter(p.sid, "voice1");
    const auto l = textLines(text);
    ASSERT_GE(l.size(), 6u);
    EXPECT_EQ(l[0], "SID Voice 1:");
    EXPECT_EQ(l[1], "  FREQ=$1CD6 (433.5 Hz)");
    EXPECT_EQ(l[2], "  PW=$0800 (50.0%)");
    EXPECT_EQ(l[3], "  CTRL=$41 (PULSE GATE )");
    // This line prints its nibbles in lower case, the nibbles line further down prints the same
    // values in upper case.
    EXPECT_EQ(l[4], "  ADSR: A=$9 D=$a S=$b R=$c");
    // With position 0, rfind can match only at the start of the line, so this is a prefix test
    // that leaves the counter's digits open.
    EXPECT_EQ(l[5].rfind("  ENV State=Attack Counter=$", 0), 0u) << l[5];
    EXPECT_TRUE(hasLine(text, "  ADSR nibbles:       A=$9 D=$A S=$B R=$C"));
    EXPECT_TRUE(hasLine(text, "  FREQ reg:          $1CD6 (7382)"));
    EXPECT_TRUE(hasLine(text, "  PW reg:            $0800 (2048/4095)"));
    EXPECT_TRUE(hasLine(text, "  CTRL:              $41    Waveform select:   PULSE"));
    EXPECT_TRUE(hasLine(text, "[GATE=Y SYNC=N RING=N TEST=N TRI=N SAW=N PULSE=Y NOISE=N]"));
    EXPECT_TRUE(hasLine(text, "  Combined waveform: N"));
    EXPECT_TRUE(hasLine(text, "  SID clock:          985248.000 Hz"));
    EXPECT_TRUE(hasLine(text, "  Sample rate:        44100.000 Hz"));
    // The envelope block and the oscillator block are separated by one empty line.
    EXPECT_NE(text.find("  SID cycles/sample:  22.341\n\nOSC Debug:\n"), std::string::npos);
}

TEST(SIDReports, ControlByteFormsAndWaveformNames) {
    struct Case {
        uint8_t control;
        const char* ctrlLine;
        const char* waveform;
        const char* combined;
        const char* noiseCombined;
    };
    // The CTRL line names the set bits from bit 7 down, so $C1 reads NOISE PULSE GATE, while the
    // waveform line goes upwards and reads PULSE+NOISE. A zero high nibble prints as a blank,
    // hence "$ 1". Combined needs two waveform bits, which is why $8E, noise alone, gets N twice.
    const Case cases[] = {
        {0x01, "  CTRL=$ 1 (GATE )", "NONE", "N", "N"},
        {0x00, "  CTRL=$ 0 ()", "NONE", "N", "N"},
        {0x30, "  CTRL=$30 (SAW TRI )", "TRI+SAW", "Y", "N"},
        {0x8E, "  CTRL=$8e (NOISE TEST RING SYNC )", "NOISE", "N", "N"},
        {0xC1, "  CTRL=$c1 (NOISE PULSE GATE )", "PULSE+NOISE  WARNING: noise-combined waveform", "Y", "Y"},
    };
    for (const auto& c : cases) {
        PalSid p;
        p.write(0x0B, c.control);
        const std::string text = SIDReports::describeFilter(p.sid, "voice2");
        EXPECT_EQ(textLines(text)[0], "SID Voice 2:");
        EXPECT_TRUE(hasLine(text, c.ctrlLine)) << text;
        // The trailing newline pins the end of the name; without it PULSE would also match a
        // longer text that starts the same way.
        EXPECT_NE(text.find(std::string("  Waveform select:   ") + c.waveform + "\n"), std::string::npos) << text;
        EXPECT_TRUE(hasLine(text, std::string("  Combined waveform: ") + c.combined));
        EXPECT_TRUE(hasLine(text, std::string("  Noise combined:    ") + c.noiseCombined));
    }
}

TEST(SIDReports, FilterBlockDecodesResonanceRoutingModeAndVolume) {
    PalSid p;
    // The cutoff has 11 bits, the low three here and the upper eight in the next register: (0xFF
    // << 3) | 7 = 0x7FF = 2047.
    p.write(0x15, 0x07);
    p.write(0x16, 0xFF);
    p.write(0x17, 0xF1);
    // 0x9F sets bit 7 (voice 3 off), bit 4 (low pass) and volume 15.
    p.write(0x18, 0x9F);
    const std::string text = SIDReports::describeFilter(p.sid, "filter");
    EXPECT_EQ(textLines(text)[0], "Filter:");
    EXPECT_TRUE(hasLine(text, "  Model:          6581"));
    EXPECT_TRUE(hasLine(text, "  Cutoff raw:     $07FF (2047/2047)"));
    EXPECT_TRUE(hasLine(text, "  Cutoff norm:    1.000"));
    EXPECT_TRUE(hasLine(text, "  Cutoff mapped:  10500.0 Hz"));
    EXPECT_TRUE(hasLine(text, "    Cutoff range:      30.0 - 11000.0 Hz"));
    EXPECT_TRUE(hasLine(text, "  RES/FILT=$F1"));
    EXPECT_TRUE(hasLine(text, "    Resonance:    $F (15/15)"));
    EXPECT_TRUE(hasLine(text, "    Routing:      V1=Y  V2=N  V3=N  EXT=N  bits=$1"));
    EXPECT_TRUE(hasLine(text, "  MODE/VOL=$9F"));
    EXPECT_TRUE(hasLine(text, "    Mode:         LP=Y  BP=N  HP=N"));
    EXPECT_TRUE(hasLine(text, "    Voice3 off:   Y"));
    EXPECT_TRUE(hasLine(text, "    Volume:       $F (15/15)"));
}

TEST(SIDReports, SectionsSelectVoicesAndFilter) {
    PalSid p;
    const SID& sid = p.sid;
    const std::string voices = SIDReports::describeFilter(sid, "voices");
    EXPECT_EQ(voices, SIDReports::describeFilter(sid, "voice1") + SIDReports::describeFilter(sid, "voice2") + SIDReports::describeFilter(sid, "voice3"));
    EXPECT_EQ(SIDReports::describeFilter(sid, "all"), voices + SIDReports::describeFilter(sid, "filter"));
    EXPECT_EQ(countOf(SIDReports::describeFilter(sid, "all"), "OSC Debug:"), 3u);
    // Section names are matched exactly, case included; these yield empty text.
    for (const char* other : {"voice4", "voice0", "", "ALL", "Filter"}) {
        EXPECT_EQ(SIDReports::describeFilter(sid, other), "") << other;
    }
}

TEST(SIDReports, CutoffPreviewRowsPerModel) {
    SID sid(44100.0);
    const auto l6581 = textLines(SIDReports::describeCutoffTable(sid));
    ASSERT_EQ(l6581.size(), 5u + 9u);
    EXPECT_EQ(l6581[0], "SID Cutoff Table Preview:");
    EXPECT_EQ(l6581[1], "  Model: 6581");
    EXPECT_EQ(l6581[2], "");
    EXPECT_EQ(l6581[3], "  Raw    Norm    Hz");
    EXPECT_EQ(l6581[4], "  ----   -----   --------");
    EXPECT_EQ(l6581[5], "  $0000   0.000       30.0");
    // Index 12 is seven rows after $0000, and 0x700 / 0x7FF = 0.875.
    EXPECT_EQ(l6581[12], "  $0700   0.875     6961.1") << "between the 5000 and 7600 points";
    EXPECT_EQ(l6581.back(), "  $07FF   1.000    10500.0");

    sid.setModel(1);
    const auto l8580 = textLines(SIDReports::describeCutoffTable(sid));
    EXPECT_EQ(l8580[1], "  Model: 8580");
    EXPECT_EQ(l8580.back(), "  $07FF   1.000    14000.0");
}

// Counters are set by the ring's own producer and consumer: clock produces, pullSample consumes and
// counts an underrun on an empty ring.
void generate(SID& sid, uint64_t samples) {
    // The target is relative to the present count, so a later call adds to an earlier one. Single
    // cycles cannot overshoot at about 22 cycles per sample. The loop ends only if the chip has a
    // video mode and a sample rate, as PalSid does.
    const uint64_t target = sid.samples().samplesGenerated() + samples;
    while (sid.samples().samplesGenerated() < target) sid.clock(1);
}
void consume(SID& sid, int samples) {
    for (int i = 0; i < samples; ++i) sid.samples().pullSample();
}

TEST(SIDReports, AudioHealthVerdicts) {
    struct Case {
        const char* name;
        uint64_t generatedFirst;
        int consumed;
        uint64_t generatedAfter;
        const char* status;
    };
    // The steps run as generate, consume, generate. In the recovered case three pulls from an
    // empty ring leave 3 underruns on record, and the 2048 samples made afterwards form the
    // cushion. The last two cases differ in the size of the shortage: 6000 samples count as
    // starving, 3 do not.
    const Case cases[] = {
        {"healthy", 4096, 0, 0, "OK - no underruns recorded; audio cushion is healthy."},
        {"small", 100, 0, 0, "OK - no underruns recorded; audio cushion is present but small."},
        {"empty", 0, 0, 0, "NO CUSHION - no underruns yet, but queue is empty."},
        {"recovered", 0, 3, 2048, "RECOVERED - underruns occurred earlier, but cushion is now healthy."},
        {"low", 0, 3, 10, "LOW - underruns occurred, but audio is currently buffered."},
        {"starving", 0, 6000, 0, "STARVING - SDL is consuming faster than SID is generating."},
        {"near real time", 97, 100, 0, "NO CUSHION - queue is empty, but generation is close to real time."},
    };
    for (const auto& c : cases) {
        PalSid p;
        generate(p.sid, c.generatedFirst);
        consume(p.sid, c.consumed);
        generate(p.sid, c.generatedAfter);
        const std::string text = SIDReports::describeAudio(p.sid);
        const auto l = textLines(text);
        ASSERT_EQ(l.size(), 13u) << c.name;
        EXPECT_EQ(l[10], "");
        EXPECT_EQ(l[11], "Health:");
        EXPECT_EQ(l[12], std::string("  Status: ") + c.status) << c.name;
    }
}

TEST(SIDReports, AudioCountersAndTimes) {
    PalSid p;
    generate(p.sid, 97);
    consume(p.sid, 100);  // 97 from the ring, then 3 underruns
    const auto l = textLines(SIDReports::describeAudio(p.sid));
    EXPECT_EQ(l[0], "SID Audio:");
    EXPECT_EQ(l[1], "  Generated samples:   97");
    EXPECT_EQ(l[2], "  Consumed samples:    100");
    EXPECT_EQ(l[3], "  Underruns:           3");
    EXPECT_EQ(l[4], "  Buffered samples:    0");
    // 97 generated minus 100 consumed would be -3; the depth stops at 0 and the shortage appears
    // as deficit time, 3 / 44100 s = 0.068 ms.
    EXPECT_EQ(l[5], "  Estimated depth:     0");
    EXPECT_EQ(l[6], "  Buffered time:       0.000 ms");
    EXPECT_EQ(l[7], "  Deficit time:        0.068 ms");
    EXPECT_EQ(l[8], "  Surplus time:        0.000 ms");
    EXPECT_EQ(l[9].rfind("  Last output sample:  ", 0), 0u);

    p.sid.samples().resetAudioStats();
    const auto after = textLines(SIDReports::describeAudio(p.sid));
    EXPECT_EQ(after[2], "  Consumed samples:    0");
    EXPECT_EQ(after[3], "  Underruns:           0");
}

TEST(SIDReports, AudioTimesUseDefaultRateWhenTheRateIsUnset) {
    SID sid(0.0);
    // At rate 0 the chip makes no samples, so all 441 pulls are underruns. The time still comes
    // out as 441 / 44100 s = 10 ms, so 44100 is used in place of the unset rate.
    consume(sid, 441);
    const auto l = textLines(SIDReports::describeAudio(sid));
    EXPECT_EQ(l[7], "  Deficit time:        10.000 ms");
    EXPECT_EQ(l[12], "  Status: NO CUSHION - queue is empty, but generation is close to real time.");
}

}  // namespace
