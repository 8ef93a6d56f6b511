#include "sound/SID.h"

#include <algorithm>
#include <cmath>

#include "cpu/CPU.h"
#include "diagnostics/TraceManager.h"
#include "sound/SidModelProfile.h"
#include "video/Vic.h"

namespace {

constexpr double kNtscClock = 1022727.0;
constexpr double kPalClock = 985248.0;

constexpr uint8_t kRegFcLow = 0x15;
constexpr uint8_t kRegFcHigh = 0x16;
constexpr uint8_t kRegResFilt = 0x17;
constexpr uint8_t kRegModeVol = 0x18;

double validRate(double rate) {
    return (std::isfinite(rate) && rate > 0.0) ? rate : 0.0;
}

}  // namespace

SID::SID(double sampleRate)
    : voices_{Voice(validRate(sampleRate)), Voice(validRate(sampleRate)), Voice(validRate(sampleRate))},
      filter_(validRate(sampleRate)),
      sampleRate_(validRate(sampleRate)) {
    filter_.setModel(model_);
    updateCutoff();
    linkVoices();
}

void SID::linkVoices() {
    // Each voice is synced and ring-modulated by the voice before it, voice 1 by voice 3.
    for (int i = 0; i < 3; ++i) {
        voices_[i].oscillator.setSource(&voices_[(i + 2) % 3].oscillator);
    }
}

void SID::clockEachCycle(uint64_t cycles) {
    catchUp();
    for (uint64_t i = 0; i < cycles; ++i) {
        clockOne();
    }
    cycles_ += cycles;
    if (cycles == 0 || !(cyclesPerSample_ > 0.0)) {
        return;
    }
    cycleAccumulator_ += static_cast<double>(cycles);
    if (cycleAccumulator_ >= cyclesPerSample_) {
        produceSamples();
    }
}

void SID::advance(uint64_t cycles) {
    pendingCycles_ = 0;
    cycles_ += cycles;
    for (Voice& v : voices_) {
        v.envelope.advance(cycles);
    }
    advanceOscillators(cycles);
}

// The oscillators skip whole stretches together, up to the cycle before a sync reset could happen,
// and run the last cycles one by one: those settle the selector outputs (and the 8580's delayed
// tri/saw read-back) exactly as the chip leaves them.
void SID::advanceOscillators(uint64_t cycles) {
    constexpr uint64_t kSettlingCycles = 2;
    if (voices_[0].oscillator.feedsBack() || voices_[1].oscillator.feedsBack() || voices_[2].oscillator.feedsBack()) {
        // A selector output that rewrites its own accumulator or noise register has to be run cycle by
        // cycle, and with sync or ring any voice may depend on it.
        for (; cycles != 0; --cycles) {
            clockOscillators();
        }
        return;
    }
    while (cycles != 0) {
        const uint64_t quiet = cycles > kSettlingCycles ? std::min(quietOscillatorCycles(), cycles - kSettlingCycles) : 0;
        if (quiet == 0) {
            clockOscillators();
            --cycles;
            continue;
        }
        for (Voice& v : voices_) {
            v.oscillator.skip(quiet);
        }
        cycles -= quiet;
    }
}

// Cycles all three oscillators may skip: none feeds its output back, and no sync target is reset.
uint64_t SID::quietOscillatorCycles() const {
    uint64_t quiet = UINT64_MAX;
    for (const Voice& v : voices_) {
        const Oscillator& o = v.oscillator;
        if (!o.skippable()) {
            return 0;
        }
        if (!anySync_ || !(o.control() & Oscillator::kSync)) {
            continue;
        }
        const PhaseAccumulator* source = o.phaseAccumulator().syncSource();
        if (source->heldMsbRise()) {
            return 0;
        }
        if (const uint64_t rise = source->cyclesToMsbRise(); rise != 0) {
            quiet = std::min(quiet, rise - 1);
        }
    }
    return quiet;
}

// Runs the accumulator ahead by single cycles, as clock(1) adds them, to the first that reaches a
// sample period. A very low output rate has periods of many cycles: past a bound the loop just looks
// again (a step that brings no sample changes nothing).
void SID::refreshSampleDue() {
    constexpr uint64_t kLookAhead = 1u << 16;
    sampleDueAt_ = UINT64_MAX;
    if (runClock_ == nullptr || !(cyclesPerSample_ > 0.0)) return;
    double accumulator = cycleAccumulator_;
    uint64_t cycles = 0;
    do {
        accumulator += 1.0;
        ++cycles;
    } while (accumulator < cyclesPerSample_ && cycles < kLookAhead);
    sampleDueAt_ = clockMark_ + cycles;
}

// The samples due once the accumulator has reached a sample period (SID::clock banks the cycles).
void SID::produceSamples() {
    const auto n = static_cast<uint64_t>(std::floor(cycleAccumulator_ / cyclesPerSample_));
    cycleAccumulator_ -= static_cast<double>(n) * cyclesPerSample_;
    catchUp();
    for (uint64_t i = 0; i < n; ++i) {
        pushSample(nextSample());
    }
}

void SID::pushSample(double s) {
    const uint64_t write = ringWrite_.load(std::memory_order_relaxed);
    const uint64_t next = (write + 1) & kRingMask;
    if (next != ringRead_.load(std::memory_order_acquire)) {
        sampleRing_[write] = s;
        ringWrite_.store(next, std::memory_order_release);
    } else {
        droppedSamples_.fetch_add(1, std::memory_order_relaxed);
    }
    samplesGenerated_.fetch_add(1, std::memory_order_relaxed);
}

int32_t SID::bufferedSamples() const {
    const uint64_t read = ringRead_.load(std::memory_order_acquire);
    const uint64_t write = ringWrite_.load(std::memory_order_acquire);
    return static_cast<int32_t>((write - read) & kRingMask);
}

double SID::pullSample() {
    samplesConsumed_.fetch_add(1, std::memory_order_relaxed);
    const uint64_t read = ringRead_.load(std::memory_order_relaxed);
    if (read == ringWrite_.load(std::memory_order_acquire)) {
        underruns_.fetch_add(1, std::memory_order_relaxed);
        const double v = 0.995 * lastOutput_.load(std::memory_order_relaxed);
        underrunActive_.store(true, std::memory_order_relaxed);
        lastOutput_.store(v, std::memory_order_relaxed);
        return v;
    }
    const double s = sampleRing_[read];
    ringRead_.store((read + 1) & kRingMask, std::memory_order_release);

    double v = s;
    if (underrunActive_.load(std::memory_order_relaxed)) {
        // The first sample after a gap repeats the held value; the next 63 blend into the new stream.
        underrunActive_.store(false, std::memory_order_relaxed);
        const double held = lastOutput_.load(std::memory_order_relaxed);
        fadeFrom_.store(held, std::memory_order_relaxed);
        fadeCount_.store(63, std::memory_order_relaxed);
        v = held;
    } else if (const int32_t count = fadeCount_.load(std::memory_order_relaxed); count > 0) {
        const double w = 1.0 - count / 64.0;
        fadeCount_.store(count - 1, std::memory_order_relaxed);
        const double from = fadeFrom_.load(std::memory_order_relaxed);
        v = from + (s - from) * w;
    }
    lastOutput_.store(v, std::memory_order_relaxed);
    return v;
}

uint32_t SID::busValueHoldCycles(int32_t model) {
    return model == 1 ? 0xA2000 : 0x1D00;
}

uint8_t SID::busValue() const {
    return elapsedCycles() < busExpiry_ ? busValue_ : 0;
}

uint8_t SID::readRegister(uint16_t address) {
    catchUp();
    uint8_t value = 0;
    switch (address & 0x1F) {
        case 0x19:
        case 0x1A:
            value = 0xFF;  // no paddles: the pots charge at once
            break;
        case 0x1B:
            value = voices_[2].oscillator.readOsc3();
            break;
        case 0x1C:
            value = voices_[2].envelope.env3();
            break;
        default:
            return busValue();
    }
    refreshBus(value);
    return value;
}

void SID::writeRegister(uint16_t address, uint8_t value) {
    catchUp();
    const uint8_t reg = address & 0x1F;
    traceWrite(reg, value);
    refreshBus(value);
    if (reg >= kRegisterCount) {
        return;
    }
    if (reg < 0x15) {
        const int v = reg / 7;
        const int base = v * 7;
        Oscillator& osc = voices_[v].oscillator;
        switch (reg - base) {
            case 0:
            case 1:
                registers_[reg] = value;
                osc.setFrequency(static_cast<uint16_t>(registers_[base + 1] << 8 | registers_[base]));
                return;
            case 2:
            case 3:
                registers_[reg] = value;
                osc.setPulseWidth((registers_[base + 3] & 0x0F) << 8 | registers_[base + 2]);
                return;
            case 4:
                writeControl(v, value);
                return;
            default:
                registers_[reg] = value;
                applyRates(v);
                return;
        }
    }
    registers_[reg] = value;
    switch (reg) {
        case kRegFcLow:
        case kRegFcHigh:
            updateCutoff();
            break;
        case kRegResFilt:
            filter_.setResonance((value >> 4) / 15.0);
            break;
        case kRegModeVol:
            filter_.setModeBits((value >> 4) & 7);
            break;
        default:
            break;
    }
}

void SID::writeControl(int voiceIndex, uint8_t value) {
    const int reg = voiceIndex * 7 + 4;
    registers_[reg] = value;
    Voice& voice = voices_[voiceIndex];
    voice.oscillator.setControl(value);
    anySync_ = ((registers_[0x04] | registers_[0x0B] | registers_[0x12]) & Oscillator::kSync) != 0;
    if (value & Oscillator::kGate) {
        voice.envelope.gateOn();
    } else {
        voice.envelope.gateOff();
    }
}

void SID::applyRates(int voiceIndex) {
    const uint8_t ad = registers_[voiceIndex * 7 + 5];
    const uint8_t sr = registers_[voiceIndex * 7 + 6];
    voices_[voiceIndex].setADSR(ad >> 4, ad & 0x0F, sr >> 4, sr & 0x0F);
}

void SID::updateCutoff() {
    const uint32_t fc = static_cast<uint32_t>(registers_[kRegFcHigh]) << 3 | (registers_[kRegFcLow] & 7);
    filter_.setCutoff(cutoffForRegister(model_, fc));
}

double SID::nextSample() {
    const uint8_t res = registers_[kRegResFilt];
    const uint8_t mode = registers_[kRegModeVol];
    const SidModelProfile& p = SidModelProfile::forModel(model_);
    filter_.setModeBits((mode >> 4) & 7);

    double filtered = 0.0;
    double direct = 0.0;
    bool anyRouted = false;
    for (int i = 0; i < 3; ++i) {
        Voice& voice = voices_[i];
        const bool routed = res & (1 << i);
        voice.routedToFilter = routed;
        const double v = voice.output() * 0.5;
        if (routed) {
            filtered += v;
            anyRouted = true;
        } else if (i < 2 || !(mode & 0x80)) {
            // Voice 3 off silences voice 3 only on the direct path.
            direct += v;
        }
    }
    direct = std::clamp(direct, -1.0, 1.0) * p.directGain;

    double f = 0.0;
    if (anyRouted) {
        f = filter_.process(std::clamp(filtered, -1.0, 1.0) * p.filterInputGain);
        f = (mode & 0x70) ? f * p.filterOutputGain : 0.0;
    }

    const double vol = mode & 0x0F;
    double g = (vol / 15.0 * (f + direct) + (vol - 7.5) / 7.5 * p.volumeOffsetSlope + p.outputOffset) *
               p.outputGain;
    g = std::clamp(g, -1.5, 1.5);
    g = g / (std::fabs(g) + 1.0);

    const double y = (dcOutput_ + g - dcInput_) * 0.9997;
    dcInput_ = g;
    dcOutput_ = y;
    return y;
}

void SID::reset() {
    catchUp();
    cycleAccumulator_ = 0.0;
    fadeFrom_.store(0.0, std::memory_order_relaxed);
    lastOutput_.store(0.0, std::memory_order_relaxed);
    dcInput_ = 0.0;
    dcOutput_ = 0.0;
    registers_.fill(0);
    anySync_ = false;
    underrunActive_.store(false, std::memory_order_relaxed);
    fadeCount_.store(0, std::memory_order_relaxed);
    for (Voice& v : voices_) {
        v.reset();
    }
    linkVoices();
    filter_.clearState();
    for (Voice& v : voices_) {
        v.oscillator.setModel(model_);
    }
    filter_.setModel(model_);
    updateCutoff();
    setVideoMode(videoMode_);
    // The ring keeps what is queued, so the device plays it out; the counters restart.
    samplesGenerated_.store(0, std::memory_order_relaxed);
    samplesConsumed_.store(0, std::memory_order_relaxed);
    underruns_.store(0, std::memory_order_relaxed);
    droppedSamples_.store(0, std::memory_order_relaxed);
}

void SID::setVideoMode(int32_t mode) {
    catchUp();
    videoMode_ = mode;
    clockHz_ = mode != 0 ? kPalClock : kNtscClock;
    cyclesPerSample_ = sampleRate_ > 0.0 ? clockHz_ / sampleRate_ : 0.0;
    for (Voice& v : voices_) {
        v.setClock(clockHz_);
    }
    refreshSampleDue();
}

void SID::setSampleRate(double rate) {
    // The cycles the loop ran so far went through the accumulator at the old rate.
    bankRunClock(runClock_ != nullptr ? *runClock_ : 0);
    sampleRate_ = validRate(rate);
    cyclesPerSample_ = sampleRate_ > 0.0 ? clockHz_ / sampleRate_ : 0.0;
    for (Voice& v : voices_) {
        v.envelope.setSampleRate(sampleRate_);
    }
    filter_.setSampleRate(sampleRate_);
    refreshSampleDue();
}

void SID::setModel(int32_t model) {
    catchUp();
    model_ = model;
    for (Voice& v : voices_) {
        v.oscillator.setModel(model);
    }
    filter_.setModel(model);
    updateCutoff();
}

void SID::resetAudioStats() {
    samplesGenerated_.store(static_cast<uint64_t>(bufferedSamples()), std::memory_order_relaxed);
    samplesConsumed_.store(0, std::memory_order_relaxed);
    underruns_.store(0, std::memory_order_relaxed);
    droppedSamples_.store(0, std::memory_order_relaxed);
    underrunActive_.store(false, std::memory_order_relaxed);
    fadeCount_.store(0, std::memory_order_relaxed);
}

void SID::traceWrite(uint8_t reg, uint8_t value) const {
    if (traceManager_ == nullptr || !traceManager_->isEnabled() || !traceManager_->hasCategory(TraceCategory::Sid)) {
        return;
    }
    TraceTimestamp stamp;
    stamp.cycles = cpu_ != nullptr ? cpu_->totalCycles : 0;
    if (vic_ != nullptr) {
        stamp.rasterLine = vic_->rasterLine;
        stamp.rasterDot = static_cast<uint16_t>(vic_->rasterCycle * 8);
    }
    traceManager_->traceSidWrite(reg, value, stamp);
}
