/*
 * Follows the SID from register writes to the samples it delivers: bus read-back, sample timing,
 * ring accounting, underrun smoothing, reset, saved state, tracing, and the pitch and release of a
 * played note. Tests write registers, clock the chip and then pull samples; drain empties the ring
 * without causing an underrun, which keeps the smoothing out of comparisons that need plain
 * values. The state tests use saved and loadAll to pass chunks between chips, and compare saved
 * bytes to prove that a refusal changed nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "diagnostics/TraceCategory.h"
#include "diagnostics/TraceManager.h"
#include "sound/SID.h"

namespace {

std::unique_ptr<SID> ntscSid() {
    auto sid = std::make_unique<SID>(44100.0);
    sid->setVideoMode(0);
    return sid;
}

// A busy tune: three voices, combined waveforms, sync, ring, noise, filter.
void program(SID& sid) {
    const uint8_t regs[25] = {0x11, 0x1C, 0x00, 0x08, 0x51, 0x09, 0xA8, 0x22, 0x25, 0x80, 0x06, 0x37,
                              0x4A, 0x69, 0x00, 0x03, 0x00, 0x00, 0x87, 0x00, 0xF0, 0x13, 0x40, 0xA3, 0x3F};
    // Ascending order writes a voice's control byte before its two envelope bytes; no cycles run
    // in between.
    for (int i = 0; i < 25; ++i) sid.writeRegister(static_cast<uint16_t>(0xD400 + i), regs[i]);
}

std::vector<double> drain(SID& sid) {
    std::vector<double> out;
    while (sid.samples().bufferedSamples() > 0) out.push_back(sid.samples().pullSample());
    return out;
}

}  // namespace

TEST(SID, WriteOnlyRegistersReadTheChipsDataBus) {
    auto sid = ntscSid();
    for (int r = 0; r < 0x19; ++r) {
        sid->writeRegister(static_cast<uint16_t>(0xD400 + r), static_cast<uint8_t>(0xA0 + r));
        // Every write-only or unused register answers the last value that crossed the chip's bus.
        for (uint16_t a : {0xD400, 0xD412, 0xD418, 0xD41D, 0xD41F, 0xD7E0}) {
            EXPECT_EQ(sid->readRegister(a), 0xA0 + r) << std::hex << a;
        }
    }
    // A read of a read-only register refreshes the bus too.
    sid->writeRegister(0xD412, 0x40);  // pulse, width 0: high
    sid->clock(2);
    EXPECT_EQ(sid->readRegister(0xD41B), 0xFF);
    sid->writeRegister(0xD40E, 0x00);
    EXPECT_EQ(sid->readRegister(0xD41C), 0x00);
    EXPECT_EQ(sid->readRegister(0xD405), 0x00);
    EXPECT_EQ(sid->readRegister(0xD419), 0xFF);  // no paddles
    // 0xD41E is unused and answers the bus, which held 0 before the 0xD419 read, so the 0xFF comes
    // from that read.
    EXPECT_EQ(sid->readRegister(0xD41E), 0xFF);
    // PW high keeps four bits for the pulse width.
    sid->writeRegister(0xD402, 0xFF);
    sid->writeRegister(0xD403, 0xFF);
    EXPECT_EQ(sid->voice(0).oscillator.selector().pulseWidth(), 0xFFFu);
    // The address is folded to 32 registers.
    sid->writeRegister(0xD420, 0x5A);
    EXPECT_EQ(sid->registers().value(0), 0x5A);
}

TEST(SID, BusValueLeaksAwayAfterTheModelsHoldTime) {
    struct Case {
        int32_t model;
        uint32_t cycles;
        uint8_t expected;
    };
    // Both sides of each limit are tested: model 0 still holds the byte after 0x1CFF = 7423 cycles
    // and reads 0 one cycle later, while model 1 loses it at 0xA2000 = 663552.
    const Case cases[] = {
        {0, 0, 0x5A}, {0, 0x1CFF, 0x5A}, {0, 0x1D00, 0x00}, {0, 100000, 0x00},
        {1, 0, 0x5A}, {1, 0xA1FFF, 0x5A}, {1, 0xA2000, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " after " << c.cycles);
        auto sid = ntscSid();
        sid->setModel(c.model);
        sid->writeRegister(0xD405, 0x5A);
        sid->clock(c.cycles);
        EXPECT_EQ(sid->readRegister(0xD405), c.expected);
    }
}

TEST(SID, SampleTimingFollowsCyclesPerSample) {
    auto sid = ntscSid();
    // This rate makes a sample take 22.34 cycles: 22 cycles give none, the 23rd gives one and
    // leaves 23 - 22.34 = 0.66 to count towards the next.
    sid->setSampleRate(1022727.0 / 22.34);
    EXPECT_NEAR(sid->sampleClock().cyclesPerSample(), 22.34, 1e-9);
    sid->clock(22);
    EXPECT_EQ(sid->samples().samplesGenerated(), 0u);
    EXPECT_DOUBLE_EQ(sid->sampleClock().cycleAccumulator(), 22.0);
    sid->clock(1);
    EXPECT_EQ(sid->samples().samplesGenerated(), 1u);
    EXPECT_NEAR(sid->sampleClock().cycleAccumulator(), 0.66, 1e-9);

    auto fresh = std::make_unique<SID>(44100.0);  // no video mode yet: no samples
    fresh->clock(100000);
    EXPECT_EQ(fresh->samples().samplesGenerated(), 0u);
    fresh->setVideoMode(1);
    fresh->clock(1000);  // no burst for the cycles that passed before
    // 1000 / 22.34 = 44.76, so 44 whole samples; the 100000 cycles run before the video mode was
    // set add nothing.
    EXPECT_EQ(fresh->samples().samplesGenerated(), static_cast<uint64_t>(1000 / (985248.0 / 44100.0)));

    fresh->setSampleRate(0.0);  // no audio device
    fresh->clock(100000);
    EXPECT_EQ(fresh->samples().bufferedSamples(), 44);
}

TEST(SID, FullRingDropsAndBufferedCountIsTheTrueDepth) {
    auto sid = ntscSid();
    sid->setSampleRate(1022727.0);  // one sample per cycle
    sid->clock(8191);
    EXPECT_EQ(sid->samples().bufferedSamples(), 8191);
    EXPECT_EQ(sid->samples().droppedSamples(), 0u);
    sid->clock(5);
    EXPECT_EQ(sid->samples().bufferedSamples(), 8191);
    EXPECT_EQ(sid->samples().droppedSamples(), 5u);
    // Generated counts dropped samples too: 8191 stored + 5 dropped = 8196.
    EXPECT_EQ(sid->samples().samplesGenerated(), 8196u);
    for (int i = 0; i < 100; ++i) sid->samples().pullSample();
    EXPECT_EQ(sid->samples().bufferedSamples(), 8091);
    drain(*sid);
    EXPECT_EQ(sid->samples().bufferedSamples(), 0);
    sid->samples().pullSample();  // underrun never goes negative
    EXPECT_EQ(sid->samples().bufferedSamples(), 0);
    EXPECT_EQ(sid->samples().underruns(), 1u);
}

TEST(SID, UnderrunDecaysAndBlendsBack) {
    auto sid = ntscSid();
    auto twin = ntscSid();
    for (SID* s : {sid.get(), twin.get()}) {
        program(*s);
        s->clock(200);
    }
    // The twin never runs dry, so its samples serve as the unblended values for the other chip.
    const std::vector<double> firstBatch = drain(*twin);
    std::vector<double> pulled = drain(*sid);
    ASSERT_EQ(pulled, firstBatch);  // no underrun: samples pass unchanged
    const double last = pulled.back();

    EXPECT_DOUBLE_EQ(sid->samples().pullSample(), 0.995 * last);
    EXPECT_DOUBLE_EQ(sid->samples().pullSample(), 0.995 * 0.995 * last);
    const double held = 0.995 * 0.995 * last;
    EXPECT_EQ(sid->samples().underruns(), 2u);

    sid->clock(5000);
    twin->clock(5000);
    const std::vector<double> raw = drain(*twin);
    ASSERT_GT(raw.size(), 70u);
    EXPECT_DOUBLE_EQ(sid->samples().pullSample(), held);  // first sample after the gap repeats the held value
    for (size_t i = 1; i < 65; ++i) {
        // The weight of the new sound rises by 1/64 per sample: sample 32 lies halfway between
        // held and raw, and sample 64 has weight 1 and equals raw.
        const double expected = held + (raw[i] - held) * (static_cast<double>(i) / 64.0);
        EXPECT_NEAR(sid->samples().pullSample(), expected, 1e-12) << "sample " << i;
    }
    EXPECT_DOUBLE_EQ(sid->samples().pullSample(), raw[65]);  // the 65th after the gap is unchanged
}

TEST(SID, ResetClearsRegistersAndCountersButKeepsQueuedSamples) {
    auto sid = ntscSid();
    program(*sid);
    sid->clock(20000);
    const int32_t queued = sid->samples().bufferedSamples();
    ASSERT_GT(queued, 0);
    sid->reset();
    for (int r = 0; r < 0x19; ++r) EXPECT_EQ(sid->registers().value(r), 0);
    EXPECT_DOUBLE_EQ(sid->filter().cutoffHz(), 30.0);
    EXPECT_EQ(sid->samples().samplesGenerated(), 0u);
    EXPECT_EQ(sid->samples().samplesConsumed(), 0u);
    // The depth has to come from the ring itself: with both counters at 0, generated minus
    // consumed would say that nothing is queued.
    EXPECT_EQ(sid->samples().bufferedSamples(), queued);
    EXPECT_EQ(drain(*sid).size(), static_cast<size_t>(queued));
    EXPECT_EQ(sid->samples().underruns(), 0u);
}

namespace {

std::vector<uint8_t> saved(const SID& sid) {
    StateWriter w;
    w.beginFile();
    sid.saveState(w);
    return w.buffer();
}

// Loads every chunk of a saved buffer into the SID; returns false at the first refusal.
bool loadAll(SID& sid, std::vector<uint8_t> bytes) {
    StateReader r;
    r.loadBuffer(std::move(bytes));
    if (!r.readHeader()) return false;
    ChunkHeader h;
    while (r.nextChunk(h)) {
        // Chunks accepted before the refusal stay applied, so a check for unchanged state depends
        // on what comes first in the buffer.
        if (!sid.loadState(h, r)) return false;
    }
    return true;
}

}  // namespace

TEST(SID, StateRoundTripReproducesTheSound) {
    auto sid = ntscSid();
    sid->setModel(1);
    program(*sid);
    sid->clock(123457);
    drain(*sid);
    const std::vector<uint8_t> bytes = saved(*sid);

    // Only the sample rate is given here; video mode and model have to come out of the chunks, or
    // the comparisons below would fail.
    auto copy = std::make_unique<SID>(44100.0);
    ASSERT_TRUE(loadAll(*copy, bytes));
    EXPECT_EQ(copy->model(), 1);
    EXPECT_EQ(saved(*copy), bytes);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(copy->registers().value(r), sid->registers().value(r));
    sid->clock(50000);
    copy->clock(50000);
    const std::vector<double> a = drain(*sid);
    const std::vector<double> b = drain(*copy);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-9) << "sample " << i;
}

TEST(SID, DamagedStateIsRefusedWithoutChangingTheChip) {
    auto source = ntscSid();
    program(*source);
    source->clock(70000);
    const std::vector<uint8_t> good = saved(*source);
    // Layout: 8-byte file header, SID0 (8 + 25), SIDX (8 + payload); a voice record is 40 bytes.
    const size_t sidx = 8 + 8 + 25;
    // Start of the first voice record: the chunk header, 2 bytes and three 8-byte values come
    // before it, so 41 + 8 + 2 + 24 = 75.
    const size_t voice1 = sidx + 8 + 2 + 3 * 8;
    // Builds a file with the SIDX chunk alone, cut at end, and sets its length field to match, so
    // the payload is short but the framing is consistent. SID0 is left out because it would be
    // accepted first and change the registers.
    const auto sidxOnly = [&](size_t end) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + 8);
        bytes.insert(bytes.end(), good.begin() + static_cast<long>(sidx), good.begin() + static_cast<long>(end));
        const uint32_t len = static_cast<uint32_t>(end - sidx - 8);
        std::memcpy(&bytes[8 + 4], &len, 4);
        return bytes;
    };

    auto target = ntscSid();
    target->writeRegister(0xD400, 0x77);
    target->clock(999);
    const std::vector<uint8_t> before = saved(*target);

    // SIDX cut short inside voice 2: refused and nothing applied, voice 1 included.
    EXPECT_FALSE(loadAll(*target, sidxOnly(voice1 + 40 + 10)));
    EXPECT_EQ(saved(*target), before);

    // An envelope state outside 0-4 is refused.
    std::vector<uint8_t> badState = sidxOnly(good.size());
    // sidxOnly moves the chunk from offset 41 to 8, so the state byte lies at 8 + 34 + 19 = 61.
    badState[8 + (voice1 - sidx) + 19] = 9;
    EXPECT_FALSE(loadAll(*target, badState));
    EXPECT_EQ(saved(*target), before);

    // A huge or non-finite banked cycle count must not stall the next clock.
    std::vector<uint8_t> huge = good;
    const double enormous = 1e300;
    // The first 8-byte value follows the 2 leading payload bytes, at 41 + 8 + 2 = 51. Unlike the
    // other damaged files this one is accepted; the test limits what the next clock may do with
    // it.
    std::memcpy(&huge[sidx + 8 + 2], &enormous, 8);
    auto victim = ntscSid();
    ASSERT_TRUE(loadAll(*victim, huge));
    victim->clock(1);
    EXPECT_LE(victim->samples().samplesGenerated(), 3u);

    // SID0 cut short: refused, registers unchanged.
    auto regs = ntscSid();
    regs->writeRegister(0xD418, 0x0F);
    std::vector<uint8_t> shortRegs(good.begin(), good.begin() + 8 + 8 + 10);
    uint32_t ten = 10;
    std::memcpy(&shortRegs[8 + 4], &ten, 4);
    EXPECT_FALSE(loadAll(*regs, shortRegs));
    EXPECT_EQ(regs->registers().value(0x18), 0x0F);
    // The source has 0x11 in register 0, which is among the ten bytes supplied, so a partial copy
    // would show here.
    EXPECT_EQ(regs->registers().value(0x00), 0x00);

    // Unknown tags are not this chip's.
    StateReader r;
    ChunkHeader other;
    std::memcpy(other.tag.data(), "VIC0", 4);
    // The reader was given no data, so the tag alone has to settle the refusal.
    EXPECT_FALSE(source->loadState(other, r));
}

TEST(SID, RegisterWritesAreTracedOnlyWhileTheSidCategoryIsOn) {
    auto sid = ntscSid();
    TraceManager trace;
    sid->setTraceManager(&trace);
    sid->writeRegister(0xD418, 0x0F);
    EXPECT_EQ(trace.bufferedLineCount(), 0u);
    trace.enabled = true;
    trace.categoryMask = traceBit(TraceCategory::Cpu);
    sid->writeRegister(0xD418, 0x0F);
    EXPECT_EQ(trace.bufferedLineCount(), 0u);
    trace.categoryMask = traceBit(TraceCategory::Sid);
    sid->writeRegister(0xD418, 0x0E);
    sid->writeRegister(0xD41F, 0x01);  // unassigned registers are traced too
    ASSERT_EQ(trace.bufferedLineCount(), 2u);
    EXPECT_NE(trace.bufferedLines()[0].find("[SID]"), std::string::npos);
}

// A 440 Hz triangle comes out at 440 Hz (counted on the samples' rising crossings of their mean), and a release
// of 8 from full level has fallen silent by 350 ms and stays so to 450 ms.
TEST(SID, PitchAndReleaseTimeOfTheSound) {
    auto sid = ntscSid();
    // One turn of the 24-bit accumulator is one period, so the step per cycle is 440 * 2^24 /
    // 1022727 = 7217.9, rounded to 7218 = 0x1C32.
    const auto f = static_cast<uint16_t>(std::lround(440.0 * 16777216.0 / sid->clockHz()));
    sid->writeRegister(0xD400, f & 0xFF);
    sid->writeRegister(0xD401, f >> 8);
    sid->writeRegister(0xD405, 0x00);
    sid->writeRegister(0xD406, 0xF8);
    sid->writeRegister(0xD418, 0x0F);
    sid->writeRegister(0xD404, 0x11);
    sid->clock(static_cast<uint32_t>(sid->clockHz() * 0.1));
    drain(*sid);
    std::vector<double> second;
    for (int ms = 0; ms < 1000; ++ms) {
        // Draining each millisecond keeps the queue near 44 samples; a whole second at once would
        // overflow the 8191-sample ring. Truncation to 1022 cycles makes the total 1022000, about
        // 439.7 periods, which the tolerance of 1 covers.
        sid->clock(static_cast<uint32_t>(sid->clockHz() / 1000.0));
        const std::vector<double> part = drain(*sid);
        second.insert(second.end(), part.begin(), part.end());
    }
    double mean = 0.0;
    for (double s : second) mean += s / static_cast<double>(second.size());
    int crossings = 0;
    // Measuring against the mean keeps a constant offset in the output from hiding crossings; the
    // comparison adds 1 when true.
    for (size_t i = 1; i < second.size(); ++i) crossings += second[i - 1] < mean && second[i] >= mean;
    EXPECT_NEAR(crossings, 440, 1);

    sid->writeRegister(0xD404, 0x10);
    const Envelope& env = sid->voice(0).envelope;
    sid->clock(static_cast<uint32_t>(sid->clockHz() * 0.35));
    EXPECT_EQ(env.counter(), 0);
    for (int ms = 350; ms < 450; ++ms) {
        // Stepping by milliseconds would reveal a counter that leaves 0 again, which a single look
        // at the end could miss.
        sid->clock(static_cast<uint32_t>(sid->clockHz() / 1000.0));
        ASSERT_EQ(env.counter(), 0) << ms << " ms";
    }
    // The 350 ms stretch alone makes more samples than the ring holds, so it is full of the fading
    // note; that has to go before the peak is taken from the next 50 ms.
    drain(*sid);
    sid->clock(static_cast<uint32_t>(sid->clockHz() * 0.05));
    double peak = 0.0;
    for (double s : drain(*sid)) peak = std::max(peak, std::fabs(s));
    EXPECT_LT(peak, 0.01);
}
