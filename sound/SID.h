#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "sound/Filter.h"
#include "sound/Mixer.h"
#include "sound/Voice.h"
#include "vocabulary/SidModel.h"
#include "vocabulary/VideoMode.h"

class CPU;
class Logger;
class TraceManager;
class Vic;
class StateWriter;
class StateReader;
struct ChunkHeader;

// The SID sound chip: register file at $D400-$D41C, three voices, filter and output stage, and the
// conversion of machine cycles into samples at the host rate. Samples go into a single-producer,
// single-consumer ring: SID::clock on the emulation thread produces, SID::pullSample on the audio
// thread consumes, without locks.
class SID {
public:
    static constexpr uint32_t kRingSize = 8192;
    static constexpr uint32_t kRingMask = kRingSize - 1;
    static constexpr int kRegisterCount = 25;

    explicit SID(double sampleRate);
    virtual ~SID() = default;

    SID(const SID&) = delete;
    SID& operator=(const SID&) = delete;

    // Collaborators, used only to stamp trace records.
    void setCPU(CPU* cpu) { cpu_ = cpu; }
    void setLogger(Logger* logger) { logger_ = logger; }
    void setTraceManager(TraceManager* traceManager) { traceManager_ = traceManager; }
    void setVic(Vic* vic) { vic_ = vic; }

    // Runs for every machine cycle, so it only banks the cycles: the voices catch up when something
    // can observe them (a register access, a sample, a report or a save state).
    void clock(uint32_t cycles) {
        pendingCycles_ += cycles;
        // Without an output rate no sample is due; time is not banked, or the first rate set later
        // would release a burst of samples for all the cycles that passed.
        if (cycles == 0 || !(cyclesPerSample_ > 0.0)) {
            return;
        }
        cycleAccumulator_ += cycles;
        if (cycleAccumulator_ < cyclesPerSample_) {
            return;  // the common case: most calls are a cycle or a few, far below one sample period
        }
        produceSamples();
    }
    double pullSample();

    // A read also refreshes the chip's data bus for the read-only registers it answers.
    uint8_t readRegister(uint16_t address);
    // What a write-only or unused register reads back now: the last value on the chip's data bus,
    // lost once its charge has leaked away.
    uint8_t busValue() const;
    // Cycles a value stays on the chip's data bus per model.
    static uint32_t busValueHoldCycles(int32_t model);
    void writeRegister(uint16_t address, uint8_t value);

    void reset();
    void setVideoMode(int32_t mode);
    void setVideoMode(VideoMode mode) { setVideoMode(static_cast<int32_t>(mode)); }
    void setSampleRate(double rate);
    void setModel(int32_t model);
    void setModel(SidModel model) { setModel(static_cast<int32_t>(model)); }
    void resetAudioStats();

    // The monitor's texts; each reads only. describeFilter takes "voice1", "voice2", "voice3",
    // "voices", "filter" or "all" and answers an empty text for any other word.
    std::string describeAudio() const;
    std::string describeFilter(const std::string& section) const;
    std::string describeCutoffTable() const;

    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);

    double nextSample();
    void updateCutoff();

    // Samples waiting in the ring: always its true depth (write index minus read index).
    int32_t bufferedSamples() const;
    uint64_t samplesGenerated() const { return samplesGenerated_.load(std::memory_order_relaxed); }
    uint64_t samplesConsumed() const { return samplesConsumed_.load(std::memory_order_relaxed); }
    uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    // Samples computed while the ring was full and therefore discarded.
    uint64_t droppedSamples() const { return droppedSamples_.load(std::memory_order_relaxed); }
    double lastOutput() const { return lastOutput_.load(std::memory_order_relaxed); }

    uint8_t registerValue(int index) const { return registers_[index]; }
    const Voice& voice(int index) const {
        settle();
        return voices_[index];
    }
    Voice& voice(int index) {
        catchUp();
        return voices_[index];
    }
    // Runs the banked cycles now.
    void catchUp() {
        bankRunClock(runClock_ != nullptr ? *runClock_ : 0);
        if (pendingCycles_ != 0) {
            advance(pendingCycles_);
        }
    }
    // Cycles banked by clock() (or counted by the run loop's clock) and not yet run.
    uint64_t pendingCycles() const { return pendingCycles_ + unbankedCycles(); }

    // While a frame runs, the chip's time is the run loop's count (null unbinds): the loop makes no
    // call per cycle, and the cycles the count moved on are banked when the chip is next reached, as
    // steps of one cycle each, which is what clock(1) would have made of them. A step of another
    // length, and the step in which a sample falls due, come through clockStep.
    void bindRunClock(const uint64_t* now) {
        bankRunClock(runClock_ != nullptr ? *runClock_ : 0);
        runClock_ = now;
        clockMark_ = now != nullptr ? *now : 0;
        refreshSampleDue();
    }
    // The loop's step of `cycles` that brought its count where it stands: what clock(cycles) does.
    void clockStep(uint32_t cycles) {
        // Without an output rate the banked cycles are the whole of it, however the steps fell.
        if (!(cyclesPerSample_ > 0.0)) return;
        bankRunClock(*runClock_ - cycles);
        clockMark_ = *runClock_;
        clock(cycles);
        refreshSampleDue();
    }
    // The loop's count at whose single-cycle step the next sample falls due (or a count from which to
    // look again); never without an output rate.
    uint64_t sampleDueAt() const { return sampleDueAt_; }
    const Filter& filter() const { return filter_; }
    int32_t model() const { return model_; }
    int32_t videoMode() const { return videoMode_; }
    double clockHz() const { return clockHz_; }
    double sampleRate() const { return sampleRate_; }
    double cyclesPerSample() const { return cyclesPerSample_; }
    double cycleAccumulator() const {
        const_cast<SID*>(this)->bankRunClock(runClock_ != nullptr ? *runClock_ : 0);
        return cycleAccumulator_;
    }

    // Runs the given cycles one at a time, as the chip does; the reference the span advance agrees with.
    void clockEachCycle(uint64_t cycles);

private:
    // The banked cycles are part of the chip's state a reader sees, so a const reader runs them too.
    void settle() const { const_cast<SID*>(this)->catchUp(); }
    void advance(uint64_t cycles);
    void advanceOscillators(uint64_t cycles);
    uint64_t quietOscillatorCycles() const;
    void clockOne() {
        voices_[0].envelope.clock();
        voices_[1].envelope.clock();
        voices_[2].envelope.clock();
        clockOscillators();
    }
    void clockOscillators() {
        Oscillator& o0 = voices_[0].oscillator;
        Oscillator& o1 = voices_[1].oscillator;
        Oscillator& o2 = voices_[2].oscillator;
        o0.clock();
        o1.clock();
        o2.clock();
        if (anySync_) {
            o0.synchronize();
            o1.synchronize();
            o2.synchronize();
        }
        o0.updateOutput();
        o1.updateOutput();
        o2.updateOutput();
    }
    // Cycles since the chip was made: those the voices ran and those banked for them.
    uint64_t elapsedCycles() const { return cycles_ + pendingCycles(); }
    uint64_t unbankedCycles() const { return runClock_ != nullptr ? *runClock_ - clockMark_ : 0; }
    // Banks the run loop's cycles up to the count `to` as single-cycle steps. None of them brings a
    // sample: the loop's step that would is a clockStep.
    void bankRunClock(uint64_t to) {
        if (runClock_ == nullptr || to == clockMark_) return;
        const uint64_t cycles = to - clockMark_;
        clockMark_ = to;
        pendingCycles_ += cycles;
        if (cyclesPerSample_ > 0.0) {
            for (uint64_t i = 0; i < cycles; ++i) cycleAccumulator_ += 1.0;
        }
    }
    void refreshSampleDue();
    void refreshBus(uint8_t value) {
        busValue_ = value;
        busExpiry_ = elapsedCycles() + busValueHoldCycles(model_);
    }
    void linkVoices();
    void writeControl(int voiceIndex, uint8_t value);
    void applyRates(int voiceIndex);
    void applyRegistersToVoices();
    void traceWrite(uint8_t reg, uint8_t value) const;
    void pushSample(double s);
    void produceSamples();
    bool loadRegisterChunk(const ChunkHeader& header, StateReader& reader);
    bool loadRuntimeChunk(const ChunkHeader& header, StateReader& reader);

    std::array<uint8_t, kRegisterCount> registers_{};
    std::array<Voice, 3> voices_;
    Filter filter_;
    Mixer mixer_;
    int32_t model_ = 0;
    int32_t videoMode_ = 0;
    double clockHz_ = 0.0;
    double sampleRate_;
    double cyclesPerSample_ = 0.0;
    double cycleAccumulator_ = 0.0;
    // Cycles the voices have run (the banked ones are in pendingCycles_).
    uint64_t cycles_ = 0;
    uint64_t pendingCycles_ = 0;
    // The run loop's count while a frame runs (null otherwise), the count banked up to, and the count
    // at whose single-cycle step the next sample falls due.
    const uint64_t* runClock_ = nullptr;
    uint64_t clockMark_ = 0;
    uint64_t sampleDueAt_ = UINT64_MAX;
    // Some voice has its sync bit set; without one the sync step is skipped.
    bool anySync_ = false;
    uint64_t busExpiry_ = 0;
    uint8_t busValue_ = 0;
    double dcInput_ = 0.0;
    double dcOutput_ = 0.0;

    std::array<double, kRingSize> sampleRing_{};
    std::atomic<uint64_t> ringWrite_{0};
    std::atomic<uint64_t> ringRead_{0};
    std::atomic<uint64_t> samplesGenerated_{0};
    std::atomic<uint64_t> samplesConsumed_{0};
    std::atomic<uint64_t> underruns_{0};
    std::atomic<uint64_t> droppedSamples_{0};
    std::atomic<double> lastOutput_{0.0};
    std::atomic<bool> underrunActive_{false};
    std::atomic<double> fadeFrom_{0.0};
    std::atomic<int32_t> fadeCount_{0};

    CPU* cpu_ = nullptr;
    Logger* logger_ = nullptr;
    TraceManager* traceManager_ = nullptr;
    Vic* vic_ = nullptr;
};
