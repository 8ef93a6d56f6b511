/*
 * Runs two identically prepared chips side by side, one through SID::clock in small steps, the
 * other through clockEachCycle, and requires them to match. runScript sends each register write to
 * both and hands its gap to runGap, which advances them and compares read-backs, snapshots and
 * drained samples. Scripts are fixed scenarios or seeded random writes, so a failure can be
 * replayed. The last test looks at the banking itself through pendingCycles.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sound/SID.h"

// The chip banks its cycles and runs them in stretches; a chip clocked one cycle at a time must agree
// with it on every read-back, every cycle-level state and every output sample.
namespace {

// gapAfter is the number of cycles run after the write; with 0 the next write follows without a
// cycle in between, though the chips are still compared.
struct Write {
    uint8_t reg;
    uint8_t value;
    uint32_t gapAfter;
};

struct Script {
    std::string name;
    int32_t model;
    std::vector<Write> writes;
};

std::unique_ptr<SID> palChip(int32_t model) {
    auto sid = std::make_unique<SID>(44100.0);
    sid->setVideoMode(1);
    sid->setModel(model);
    sid->reset();
    return sid;
}

std::vector<double> drain(SID& sid) {
    std::vector<double> out;
    while (sid.samples().bufferedSamples() > 0) out.push_back(sid.samples().pullSample());
    return out;
}

// Runs the gap on the banking chip in machine-sized steps (1 to 7 cycles) and on the reference one
// cycle at a time, then compares what a program and the output can see.
void runGap(SID& spans, SID& reference, uint32_t gap, std::mt19937& rng, const std::string& where) {
    for (uint32_t done = 0; done < gap;) {
        // The last step is cut to what remains, so both chips run exactly gap cycles. The explicit
        // uint32_t is needed because rng() may return a wider type, and std::min wants both
        // arguments alike.
        const uint32_t step = std::min<uint32_t>(gap - done, 1 + rng() % 7);
        spans.clock(step);
        reference.clockEachCycle(step);
        done += step;
    }
    ASSERT_EQ(spans.readRegister(0xD41B), reference.readRegister(0xD41B)) << where;
    ASSERT_EQ(spans.readRegister(0xD41C), reference.readRegister(0xD41C)) << where;
    for (int v = 0; v < 3; ++v) {
        // The registers above read back voice 3 alone; the snapshots also catch a difference in
        // voices 1 and 2, or one that has not reached an output yet.
        ASSERT_EQ(spans.voice(v).oscillator.snapshot(), reference.voice(v).oscillator.snapshot())
            << where << " voice " << v + 1;
        ASSERT_EQ(spans.voice(v).envelope.snapshot(), reference.voice(v).envelope.snapshot())
            << where << " voice " << v + 1;
    }
    // Also empties both rings for the next gap. A gap over about 183000 cycles (8191 * 22.34)
    // fills the ring, and both chips must then drop alike to stay equal.
    ASSERT_EQ(drain(spans), drain(reference)) << where;
}

void runScript(const Script& script) {
    auto spans = palChip(script.model);
    auto reference = palChip(script.model);
    std::mt19937 rng(7);
    for (size_t i = 0; i < script.writes.size(); ++i) {
        const Write& w = script.writes[i];
        spans->writeRegister(static_cast<uint16_t>(0xD400 + w.reg), w.value);
        reference->writeRegister(static_cast<uint16_t>(0xD400 + w.reg), w.value);
        runGap(*spans, *reference, w.gapAfter, rng, script.name + " after write " + std::to_string(i));
        // An ASSERT in runGap returns from runGap only, so this check is what stops the script at
        // the first mismatch.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

const std::vector<Script>& scripts() {
    // Entries read register, value, gap: {0x04, 0x21, 40000} opens voice 1's gate with the
    // sawtooth and runs 40000 cycles before {0x04, 0x20, 90000} closes it. Voice 3 sits at 0x0E to
    // 0x14.
    static const std::vector<Script> all = {
        {"idle chip, long stretches", 0, {{0x18, 0x0F, 100000}, {0x18, 0x0F, 333333}}},
        {"attack, decay to sustain, release",
         0,
         {{0x05, 0x22, 0}, {0x06, 0x84, 0}, {0x01, 0x20, 0}, {0x04, 0x21, 40000}, {0x04, 0x20, 90000}}},
        {"fast rates, gate flips at odd moments",
         1,
         {{0x13, 0x00, 0}, {0x14, 0xF0, 0}, {0x12, 0x11, 37}, {0x12, 0x10, 5}, {0x12, 0x11, 1234}, {0x12, 0x10, 3}}},
        {"lowered rate passes the counter (delay bug)",
         0,
         {{0x13, 0x0F, 0}, {0x12, 0x11, 20000}, {0x13, 0x00, 40000}, {0x12, 0x10, 70000}}},
        {"sustain held with slow decay steps", 0, {{0x13, 0x14, 0}, {0x14, 0x80, 0}, {0x12, 0x41, 250000}}},
        {"noise at top speed, voice 3 read back",
         0,
         {{0x0E, 0xFF, 0}, {0x0F, 0xFF, 0}, {0x12, 0x80, 5000}, {0x0F, 0x13, 5000}, {0x12, 0x88, 120000}, {0x12, 0x80, 777}}},
        {"noise under the test bit charges, 8580", 1, {{0x0F, 0x40, 0}, {0x12, 0x88, 2000000}, {0x12, 0x80, 3000}}},
        {"no waveform: the held output fades",
         0,
         {{0x0F, 0x21, 0}, {0x12, 0x20, 3000}, {0x12, 0x00, 80000}, {0x12, 0x10, 100}, {0x12, 0x00, 900000}}},
        {"no waveform: the held output fades, 8580", 1, {{0x0F, 0x21, 0}, {0x12, 0x20, 3000}, {0x12, 0x00, 3000000}}},
        {"hard sync and ring modulation",
         0,
         {{0x01, 0x07, 0}, {0x08, 0x11, 0}, {0x0F, 0x05, 0}, {0x0B, 0x22, 0}, {0x12, 0x14, 0}, {0x00, 0x93, 90000}, {0x04, 0x08, 3000}, {0x04, 0x00, 30000}}},
        {"sync source held under the test bit",
         0,
         {{0x01, 0xFF, 0}, {0x08, 0x11, 0}, {0x0B, 0x22, 257}, {0x04, 0x08, 5000}, {0x04, 0x00, 5000}}},
        {"combined waveforms write back into the noise register",
         0,
         {{0x0F, 0x31, 0}, {0x12, 0xC0, 3000}, {0x12, 0xE0, 3000}, {0x12, 0x60, 3000}, {0x12, 0x70, 3000}}},
        {"8580 tri/saw read back one cycle late", 1, {{0x0F, 0x77, 0}, {0x12, 0x30, 11}, {0x12, 0x10, 17}, {0x12, 0x20, 29999}}},
        {"pulse width passes the accumulator", 0, {{0x0F, 0x02, 0}, {0x10, 0x00, 0}, {0x11, 0x08, 0}, {0x12, 0x40, 65000}}},
    };
    return all;
}

// A seeded stream of writes to the voice registers, both models, gaps from one cycle to a frame and
// beyond: what the fixed scripts above miss.
Script randomScript(int32_t model, uint32_t seed) {
    std::mt19937 rng(seed);
    Script s{"random writes seed " + std::to_string(seed), model, {}};
    // The volume stays as set here, since the draws below cover registers 0x00 to 0x14 and never
    // reach 0x18.
    s.writes.push_back({0x18, 0x0F, 0});
    for (int i = 0; i < 400; ++i) {
        const uint8_t reg = static_cast<uint8_t>(rng() % 0x15);
        uint8_t value = static_cast<uint8_t>(rng());
        if (reg % 7 == 4 && rng() % 4 != 0) value &= 0xF7;  // the test bit mostly off, so voices run
        const uint32_t kind = rng() % 10;
        // On average six in ten gaps are 0 to 63 cycles, three are below 20000 and one is below
        // 400000.
        const uint32_t gap = kind < 6 ? rng() % 64 : kind < 9 ? rng() % 20000 : rng() % 400000;
        s.writes.push_back({reg, value, gap});
    }
    return s;
}

}  // namespace

TEST(SIDSpans, AgreeWithClockingEachCycle) {
    for (const Script& script : scripts()) {
        SCOPED_TRACE(script.name);
        runScript(script);
        if (HasFatalFailure()) return;
    }
}

TEST(SIDSpans, AgreeWithClockingEachCycleUnderRandomWrites) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        // Odd seeds take model 0, even seeds model 1.
        runScript(randomScript(seed % 2 == 0 ? 1 : 0, seed));
        if (HasFatalFailure()) return;
    }
}

TEST(SIDSpans, BankedCyclesRunBeforeAnyoneLooks) {
    auto sid = palChip(0);
    sid->writeRegister(0xD40F, 0x10);
    sid->writeRegister(0xD412, 0x20);
    sid->clock(1000);
    EXPECT_EQ(sid->sampleClock().pendingCycles(), 0u) << "a sample was due, so the chip caught up";
    // Without a sample rate no sample falls due, so clocking alone leaves the cycles banked.
    sid->setSampleRate(0.0);
    sid->clock(5000);
    EXPECT_EQ(sid->sampleClock().pendingCycles(), 5000u);
    const SID& view = *sid;
    // Frequency 0x1000 over 1000 + 5000 cycles adds 0x1770000 to the start value 0x555555; kept to
    // 24 bits that is 0xCC5555. Looking at the voice, even through a const reference, runs the
    // 5000 waiting cycles, as the zero below confirms.
    EXPECT_EQ(view.voice(2).oscillator.accumulator(), (0x555555u + 0x1000u * 6000u) & 0xFFFFFFu);
    EXPECT_EQ(sid->sampleClock().pendingCycles(), 0u);
}
