#pragma once

#include <cstdint>

#include "sound/Filter.h"
#include "sound/Mixer.h"
#include "sound/SIDRegisterFile.h"
#include "sound/SIDStateCodec.h"
#include "sound/SampleClock.h"
#include "sound/SampleRing.h"
#include "sound/Voices.h"
#include "vocabulary/SidModel.h"
#include "vocabulary/VideoMode.h"

class CPU;
class TraceManager;
class Vic;
class StateWriter;
class StateReader;
struct ChunkHeader;

// The SID sound chip: the register file and data bus at $D400-$D41C, three voices, the filter and the
// output stage, and the conversion of machine cycles into samples at the host rate. Samples go into
// the sample ring: SID::clock on the emulation thread produces, the audio thread pulls, without locks.
class SID {
public:
    explicit SID(double sampleRate);
    virtual ~SID() = default;

    // Collaborators, used only to stamp trace records.
    void setCPU(CPU* cpu) { cpu_ = cpu; }
    void setTraceManager(TraceManager* traceManager) { traceManager_ = traceManager; }
    void setVic(Vic* vic) { vic_ = vic; }

    // Runs for every machine cycle, so it only banks the cycles: the voices catch up when something
    // can observe them (a register access, a sample, a report or a save state).
    void clock(uint32_t cycles) {
        if (sampleClock_.bank(cycles)) {
            produceSamples();
        }
    }
    // While a frame runs, the chip's time is the run loop's count (null unbinds); see SampleClock.
    void bindRunClock(const uint64_t* now) { sampleClock_.bind(now); }
    // The loop's step of `cycles` that brought its count where it stands: what clock(cycles) does. A
    // step of another length than one, and the step in which a sample falls due, come through here.
    void clockStep(uint32_t cycles) {
        if (sampleClock_.step(cycles)) {
            clock(cycles);
            sampleClock_.refreshSampleDue();
        }
    }
    // Runs the banked cycles now.
    void catchUp();
    // The banked cycles are part of the chip's state a reader sees, so a const reader runs them too.
    void settle() const;
    // Runs the given cycles one at a time, as the chip does; the reference the span advance agrees with.
    void clockEachCycle(uint64_t cycles);

    // A read also refreshes the chip's data bus for the read-only registers it answers.
    uint8_t readRegister(uint16_t address);
    void writeRegister(uint16_t address, uint8_t value);

    void reset();
    void setVideoMode(int32_t mode);
    void setVideoMode(VideoMode mode) { setVideoMode(static_cast<int32_t>(mode)); }
    void setSampleRate(double rate);
    void setModel(int32_t model);
    void setModel(SidModel model) { setModel(static_cast<int32_t>(model)); }

    void saveState(StateWriter& writer) const;
    bool loadState(const ChunkHeader& header, StateReader& reader);

    // The next output sample from the voices as they stand.
    double nextSample();

    SampleRing& samples() { return samples_; }
    const SampleRing& samples() const { return samples_; }
    const SampleClock& sampleClock() const { return sampleClock_; }
    const SIDRegisterFile& registers() const { return registers_; }
    const Voice& voice(int index) const;
    Voice& voice(int index);
    const Filter& filter() const { return filter_; }
    int32_t model() const { return model_; }
    int32_t videoMode() const { return videoMode_; }
    double clockHz() const { return clockHz_; }
    double sampleRate() const { return sampleRate_; }

private:
    // Cycles since the chip was made: those the voices ran and those banked for them.
    uint64_t elapsedCycles() const { return cycles_ + sampleClock_.pendingCycles(); }
    void produceSamples();
    void writeVoiceRegister(uint8_t reg, uint8_t value);
    void updateCutoff();
    void applyRegisters();
    void applyRuntime(const SIDStateCodec::Runtime& s);
    void traceWrite(uint8_t reg, uint8_t value) const;

    SIDRegisterFile registers_;
    Voices voices_;
    Filter filter_;
    Mixer mixer_;
    SampleClock sampleClock_;
    int32_t model_ = 0;
    int32_t videoMode_ = 0;
    double clockHz_ = 0.0;
    double sampleRate_;
    // Cycles the voices have run (the banked ones are in the sample clock).
    uint64_t cycles_ = 0;
    SampleRing samples_;

    CPU* cpu_ = nullptr;
    TraceManager* traceManager_ = nullptr;
    Vic* vic_ = nullptr;
};
