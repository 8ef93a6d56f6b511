/*
 * Tests the path from the SID's sample ring through IO's audio callback to an SDL device, using
 * SDL's dummy and disk drivers in place of real hardware. The driver is chosen through environment
 * variables, which must be set before the device is opened. The disk tests clock a programmed
 * voice, let the device drain the ring into a raw file and measure loudness and pitch in the
 * captured samples. Others call the callback directly or open a driver that does not exist.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/IO.h"
#include "sound/Filter.h"
#include "sound/SID.h"
#include "tests/support/Prerequisite.h"

namespace {

// Sets an environment variable for the lifetime of the object and restores the old value after.
class ScopedEnv {
public:
    // Keeps the name pointer as it is, so the name must outlive the object; the callers pass
    // literals. The old value is copied, because setenv may invalidate what getenv returned.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    // A variable that was unset before is removed again and not left behind as an empty string.
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

std::unique_ptr<SID> ntscSid() {
    // Built for 44100 Hz, the same rate the devices in these tests are expected to grant.
    auto sid = std::make_unique<SID>(44100.0);
    sid->setVideoMode(0);
    return sid;
}

// SDL lists the drivers it was compiled with, so this can be asked before audio is opened.
bool diskDriverBuiltIn() {
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        if (std::strcmp(SDL_GetAudioDriver(i), "disk") == 0) return true;
    }
    return false;
}

// Plays `seconds` of emulated time through SDL's disk audio driver the way the run loop does: prefill
// three device buffers, resume, and keep the ring fed while the device drains it. The device drains
// at a quarter of real time (SDL_DISKAUDIODELAY: four buffers' time between its writes), so a busy
// host or a slow build still keeps it fed, and a capture with a gap says something about the feed.
// `atSecond` runs on the emulation side once the emulated time passes each whole tenth of a second.
// Returns the left channel of the captured file; the right channel is checked to equal it.
std::vector<int16_t> playThroughDisk(SID& sid, double seconds, const std::function<void(int tenth)>& atTenth,
                                     uint64_t& feedUnderruns) {
    // One file per process: test runs of several checkouts may share the temporary directory.
    const std::string path = ::testing::TempDir() + "brinvale_sid_disk_" + std::to_string(getpid()) + ".raw";
    // Removes a leftover from an earlier process with the same number, so that only this run's
    // samples are read back.
    std::remove(path.c_str());
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", path);
    // Comes to 185 milliseconds, four times the roughly 46 that 2048 frames last at 44100 Hz.
    ScopedEnv delay("SDL_DISKAUDIODELAY", std::to_string(4 * 2048 * 1000 / 44100));

    // Declared after the environment objects and therefore destroyed before them: the device is
    // gone by the time the variables are restored.
    IO io{IO::Headless{}};
    io.setSID(&sid);
    EXPECT_TRUE(io.openAudio());
    if (!io.audioAvailable()) return {};
    EXPECT_EQ(io.audioSampleRate(), 44100);
    EXPECT_EQ(io.audioBufferFrames(), 2048);
    // The device must start paused, or it would drain the ring before the prefill below is done.
    EXPECT_EQ(SDL_GetAudioDeviceStatus(io.audioDevice), SDL_AUDIO_PAUSED);
    sid.setSampleRate(io.audioSampleRate());

    const auto total = static_cast<uint64_t>(seconds * sid.clockHz());
    const uint64_t tenthCycles = static_cast<uint64_t>(sid.clockHz() / 10.0);
    // Three buffers are 6144 samples, about 139 milliseconds of sound.
    const int32_t target = 3 * io.audioBufferFrames();
    uint64_t emitted = 0;
    int tenth = 0;
    bool resumed = false;
    while (emitted < total) {
        if (sid.samples().bufferedSamples() < target) {
            // Cycle by cycle, as the machine clocks the chip.
            for (int c = 0; c < 500; ++c) sid.clock(1);
            emitted += 500;
            // A batch of 500 cycles is far shorter than a tenth of a second, so no more than one
            // tenth can pass per batch and none is skipped.
            if (emitted / tenthCycles > static_cast<uint64_t>(tenth)) {
                ++tenth;
                atTenth(tenth);
            }
        } else {
            // Reached for the first time when the ring holds its three buffers, which is the
            // moment to start the device. Later visits just wait for it to take samples.
            if (!resumed) {
                io.resumeAudio();
                resumed = true;
            }
            SDL_Delay(2);
        }
    }
    // A very short run can end before the ring reaches its target; the device still has to start,
    // or nothing would be written.
    if (!resumed) io.resumeAudio();
    // Read before the tail is drained, because running dry at the very end is expected and says
    // nothing about the feed.
    feedUnderruns = sid.samples().underruns();
    // Waits for the ring to empty, but for about four seconds at most, so a stalled device cannot
    // hang the test.
    for (int i = 0; i < 2000 && sid.samples().bufferedSamples() > 0; ++i) SDL_Delay(2);
    // Closing comes before reading, so that the driver has finished with the file.
    io.closeAudio();
    EXPECT_EQ(io.sid, nullptr);

    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    std::vector<int16_t> left;
    bool channelsEqual = true;
    // A frame is four bytes, two for each channel; an incomplete frame at the end is left out.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        int16_t l, r;
        std::memcpy(&l, &bytes[i], 2);
        std::memcpy(&r, &bytes[i + 2], 2);
        // Gathered into one flag, so a mismatch is reported once and not for thousands of frames.
        channelsEqual = channelsEqual && l == r;
        left.push_back(l);
    }
    EXPECT_TRUE(channelsEqual);
    return left;
}

// Covers samples from up to but not including to, and the range must not be empty because its
// length is the divisor.
double rms(const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

// Frequency from rising zero crossings, interpolated between samples, over [from, to).
double dominantFrequency(const std::vector<int16_t>& s, size_t from, size_t to, double rate) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            // Places the crossing on the straight line between the two samples: from -100 to 300
            // it lies 100 / 400 = 0.25 of the way.
            const double t = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    // A number of crossings encloses one period fewer, and a single crossing encloses none, so
    // fewer than two give 0.
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

void programVoice1(SID& sid, double hz, uint8_t control) {
    // The SID's 24-bit phase accumulator adds this value each cycle, hence the factor 2^24. At a
    // clock of 1022727 Hz, 440 Hz gives 7218, or $1C32.
    const auto f = static_cast<uint16_t>(std::lround(hz * 16777216.0 / sid.clockHz()));
    sid.writeRegister(0xD400, f & 0xFF);
    sid.writeRegister(0xD401, f >> 8);
    sid.writeRegister(0xD402, 0x00);
    // Pulse width $0800 is half of 4096, a square wave. It has no effect on the other waveforms.
    sid.writeRegister(0xD403, 0x08);
    sid.writeRegister(0xD405, 0x00);
    // Sustain at its maximum with attack and decay at 0: the level is reached quickly and then
    // held, so loudness can be measured.
    sid.writeRegister(0xD406, 0xF0);
    sid.writeRegister(0xD418, 0x0F);
    // Written last because its gate bit starts the envelope, which should find the other registers
    // already set.
    sid.writeRegister(0xD404, control);
}

}  // namespace

TEST(AudioDevice, SampleConversionClampsAndTruncates) {
    EXPECT_EQ(IO::audioSampleValue(1.5), 32767);
    EXPECT_EQ(IO::audioSampleValue(-1.5), -32767);
    // 0.5 * 32767 is 16383.5, and the fraction is cut off towards zero on both sides. The negative
    // limit is -32767, which keeps the range symmetric.
    EXPECT_EQ(IO::audioSampleValue(0.5), 16383);
    EXPECT_EQ(IO::audioSampleValue(-0.5), -16383);
    EXPECT_EQ(IO::audioSampleValue(1.0), 32767);
    // NaN compares false with both limits and so needs an answer of its own: silence.
    EXPECT_EQ(IO::audioSampleValue(std::nan("")), 0);
}

TEST(AudioDevice, CallbackPullsOneSamplePerFrameIntoBothChannels) {
    IO io{IO::Headless{}};
    // Filled with a non-zero pattern, so the zeros checked below must have been written by the
    // callback.
    std::vector<Uint8> buffer(8192, 0xAA);
    IO::audioCallback(&io, buffer.data(), static_cast<int>(buffer.size()));
    for (Uint8 b : buffer) ASSERT_EQ(b, 0);  // no SID: silence

    auto sid = ntscSid();
    // Programmed and clocked exactly like the first, the twin supplies the expected samples
    // without touching the ring under test.
    auto twin = ntscSid();
    programVoice1(*sid, 1000.0, 0x21);
    programVoice1(*twin, 1000.0, 0x21);
    // 60000 cycles make roughly 2580 samples, more than the 2048 frames that 8192 bytes hold, so
    // the callback does not run dry.
    sid->clock(60000);
    twin->clock(60000);
    io.setSID(sid.get());
    IO::audioCallback(&io, buffer.data(), static_cast<int>(buffer.size()));
    // One sample per frame, not one per channel; two would play the sound at double speed.
    EXPECT_EQ(sid->samples().samplesConsumed(), 2048u);
    for (size_t frame = 0; frame < 2048; ++frame) {
        int16_t l, r;
        std::memcpy(&l, &buffer[frame * 4], 2);
        std::memcpy(&r, &buffer[frame * 4 + 2], 2);
        ASSERT_EQ(l, IO::audioSampleValue(twin->samples().pullSample())) << frame;
        ASSERT_EQ(l, r);
    }
    io.closeAudio();  // no device: still clears the SID pointer
    EXPECT_EQ(io.sid, nullptr);
}

TEST(AudioDevice, OpensPausedAndControlsAreSafeWithoutADevice) {
    IO io{IO::Headless{}};
    // Both calls come before a device exists and must do nothing.
    io.pauseAudio();
    io.resumeAudio();
    EXPECT_FALSE(io.audioAvailable());
    EXPECT_EQ(io.audioSampleRate(), 0);

    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(io.openAudio());
    EXPECT_TRUE(io.audioAvailable());
    EXPECT_EQ(io.audioSampleRate(), 44100);
    EXPECT_EQ(io.obtainedAudioSpec.channels, 2);
    EXPECT_EQ(io.obtainedAudioSpec.format, AUDIO_S16LSB);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(io.audioDevice), SDL_AUDIO_PAUSED);
    io.resumeAudio();
    EXPECT_EQ(SDL_GetAudioDeviceStatus(io.audioDevice), SDL_AUDIO_PLAYING);
    io.pauseAudio();
    EXPECT_EQ(SDL_GetAudioDeviceStatus(io.audioDevice), SDL_AUDIO_PAUSED);
    io.closeAudio();
    EXPECT_FALSE(io.audioAvailable());
    EXPECT_EQ(io.audioSampleRate(), 0);
}

TEST(AudioDevice, MissingDeviceIsReportedOnceAndLeavesTheRateZero) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    IO io{IO::Headless{}};
    auto sid = ntscSid();
    io.setSID(sid.get());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(io.openAudio());
    // The second attempt fails like the first but must not print the message again, which the
    // search from first + 1 verifies.
    EXPECT_FALSE(io.openAudio());
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string line = "running without sound";
    const size_t first = err.find(line);
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(line, first + 1), std::string::npos) << err;
    EXPECT_FALSE(io.audioAvailable());
    EXPECT_EQ(io.audioSampleRate(), 0);
    EXPECT_EQ(io.audioBufferFrames(), 0);
    // The machine goes on without samples and without stalling.
    sid->setSampleRate(io.audioSampleRate());
    // With a sample rate of 0 the chip keeps running but puts nothing into the ring, so there is
    // nothing to pile up without a device.
    sid->clock(1000000);
    EXPECT_EQ(sid->samples().bufferedSamples(), 0);
}

TEST(AudioDevice, TriangleOf440HzThroughTheDiskDriver) {
    if (!diskDriverBuiltIn()) SKIP_FOR_WANT_OF("SDL's disk audio driver (this SDL was built without it)");
    auto sid = ntscSid();
    // $11 is the triangle waveform with the gate on.
    programVoice1(*sid, 440.0, 0x11);
    uint64_t underruns = 0;
    const std::vector<int16_t> left = playThroughDisk(*sid, 1.0, [](int) {}, underruns);
    ASSERT_EQ(underruns, 0u) << "the device ran dry although it drains at a quarter of real time";
    ASSERT_GE(left.size(), 44100u * 9 / 10);
    // Skips the first tenth of a second, where the sound starts, and ends at 39690 samples, the
    // length just asserted.
    const size_t from = 4410, to = 44100 * 9 / 10;
    EXPECT_GT(rms(left, from, to), 2000.0);
    // The tolerance is one percent of 440 Hz.
    EXPECT_NEAR(dominantFrequency(left, from, to, 44100.0), 440.0, 4.4);
}

TEST(AudioDevice, LowPassAt200HzAttenuatesA1kHzPulseThroughTheDiskDriver) {
    if (!diskDriverBuiltIn()) SKIP_FOR_WANT_OF("SDL's disk audio driver (this SDL was built without it)");
    auto sid = ntscSid();
    // $41 is the pulse waveform with the gate on.
    programVoice1(*sid, 1000.0, 0x41);
    uint32_t fc = 0;
    while (cutoffForRegister(0, fc) < 200.0) ++fc;
    // The cutoff found above is the smallest register value that reaches 200 Hz. It is split over
    // two registers: the low three bits here, the upper eight in $D416.
    sid->writeRegister(0xD415, fc & 7);
    sid->writeRegister(0xD416, static_cast<uint8_t>(fc >> 3));
    // First half unfiltered, second half through the low-pass.
    uint64_t underruns = 0;
    const std::vector<int16_t> left = playThroughDisk(
        *sid, 1.2,
        [&](int tenth) {
            // Tenth 6 is the middle of the 1.2 seconds. The callback runs between batches of
            // clocking, so the switch falls at a fixed point in emulated time however slow the
            // host is.
            if (tenth == 6) {
                sid->writeRegister(0xD417, 0x01);
                // Selects the low-pass and keeps the volume at 15, so a drop in loudness comes
                // from the filter and not from the volume.
                sid->writeRegister(0xD418, 0x1F);
            }
        },
        underruns);
    ASSERT_EQ(underruns, 0u) << "the device ran dry although it drains at a quarter of real time";
    ASSERT_GE(left.size(), 44100u * 11 / 10);
    const double unfiltered = rms(left, 4410, 22050);
    // The two windows run from 0.1 to 0.5 and from 0.8 to 1.1 seconds, well clear of the switch at
    // 0.6.
    const double filtered = rms(left, 35280, 48510);
    EXPECT_GT(unfiltered, 2000.0);
    EXPECT_LT(filtered, unfiltered * 0.35);
    // The filter has to weaken the tone, not silence it; a muted voice would pass the upper limit
    // alone.
    EXPECT_GT(filtered, 10.0);
}
