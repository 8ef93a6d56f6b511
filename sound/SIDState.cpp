/*
 * Saves and restores the chip's state as two tagged chunks, one with the registers and one with
 * the running state. Saving settles the chip and then writes its fields in a fixed order. Loading
 * picks the chunk by its tag, reads it into locals, checks it and only then touches the chip. The
 * register chunk is turned into voice and filter settings, while the runtime chunk sets phases,
 * levels and the filter state directly. Since both set voice values such as the frequency, the
 * chunk loaded last decides them, and saving puts the registers first.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "sound/SID.h"

namespace {

// Holds one voice's coarse values between reading and applying, so that a failed read can be
// dropped without a trace in the chip.
struct VoiceRecord {
    double phase = 0.0;
    bool wrapped = false;
    uint32_t noise = 0;
    uint32_t accumulator = 0;
    uint16_t frequency = 0;
    uint8_t state = 0;
    double level = 0.0;
    uint8_t attack = 0, decay = 0, sustain = 0, release = 0;
    uint32_t exponentialCount = 0;
    uint32_t exponentialPeriod = 1;
};

// The fields carry no tags, so their order and widths must match the per-voice writes in
// saveState. The chain stops at the first failed read and leaves the later fields at their
// defaults.
bool readVoice(StateReader& r, VoiceRecord& v) {
    return r.readDouble(v.phase) && r.readBool(v.wrapped) && r.readU32(v.noise) && r.readU32(v.accumulator) &&
           r.readU16(v.frequency) && r.readU8(v.state) && r.readDouble(v.level) && r.readU8(v.attack) &&
           r.readU8(v.decay) && r.readU8(v.sustain) && r.readU8(v.release) && r.readU32(v.exponentialCount) &&
           r.readU32(v.exponentialPeriod);
}

// Needed ahead of std::clamp, which hands NaN back unchanged because every comparison with it is
// false. An infinity also becomes the fallback, not the nearer bound.
double finiteOr(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
}

}  // namespace

void SID::saveState(StateWriter& w) const {
    // Comes before the first field is read, so that both chunks describe the same moment.
    settle();
    w.beginChunk("SID0");
    w.writeBytes(registers_.data(), registers_.size());
    w.endChunk();

    w.beginChunk("SIDX");
    w.writeU8(static_cast<uint8_t>(videoMode_));
    w.writeU8(static_cast<uint8_t>(model_));
    w.writeDouble(cycleAccumulator_);
    w.writeDouble(dcInput_);
    w.writeDouble(dcOutput_);
    for (const Voice& v : voices_) {
        const Oscillator& o = v.oscillator;
        const Envelope& e = v.envelope;
        w.writeDouble(o.phaseAccumulator().phase());
        w.writeBool(o.phaseAccumulator().msbRising());
        w.writeU32(o.noiseRegister());
        w.writeU32(o.accumulator());
        w.writeU16(o.frequency());
        w.writeU8(static_cast<uint8_t>(e.state()));
        w.writeDouble(e.level());
        w.writeU8(e.attackNibble());
        w.writeU8(e.decayNibble());
        w.writeU8(e.sustainNibble());
        w.writeU8(e.releaseNibble());
        w.writeU32(e.exponentialCounter().count());
        w.writeU32(e.exponentialCounter().period());
    }
    w.writeDouble(filter_.lowPass());
    w.writeDouble(filter_.bandPass());
    w.writeDouble(filter_.highPass());
    w.writeDouble(filter_.dcLevel());
    // The chip's cycle-level state follows; files without it load with the coarse values above.
    for (const Voice& v : voices_) {
        for (uint32_t x : v.oscillator.snapshot()) w.writeU32(x);
        for (uint32_t x : v.envelope.snapshot()) w.writeU32(x);
    }
    // The bus expiry is an absolute cycle count, which means nothing to a chip with another count,
    // so the cycles left are stored. With expiry 5000 and 4200 cycles elapsed, 800 is written. The
    // subtraction is made only while the expiry lies ahead, so it can't go below zero.
    const bool busLive = elapsedCycles() < busExpiry_;
    w.writeU8(busLive ? busValue_ : 0);
    w.writeU32(busLive ? static_cast<uint32_t>(busExpiry_ - elapsedCycles()) : 0);
    w.endChunk();
}

// True means the chunk was applied. False covers both an unknown tag, for which the reader is not
// moved here, and a chunk that failed its checks.
bool SID::loadState(const ChunkHeader& header, StateReader& reader) {
    catchUp();
    if (header.tagIs("SID0")) {
        return loadRegisterChunk(header, reader);
    }
    if (header.tagIs("SIDX")) {
        return loadRuntimeChunk(header, reader);
    }
    return false;
}

// Rebuilds from the register bytes what the voices and the filter keep in their own form. Each
// voice takes seven registers, so voice index 2 starts at 14 and has its control byte at 18, which
// is 0x12.
void SID::applyRegistersToVoices() {
    for (int i = 0; i < 3; ++i) {
        const int base = i * 7;
        Oscillator& osc = voices_[i].oscillator;
        // Low byte first: 0xD6 followed by 0x1C gives 0x1CD6. The pulse width below is joined the
        // same way but keeps just four bits of its high byte, so it ends at 0x0FFF.
        osc.setFrequency(static_cast<uint16_t>(registers_[base + 1] << 8 | registers_[base]));
        osc.setPulseWidth((registers_[base + 3] & 0x0F) << 8 | registers_[base + 2]);
        osc.setControl(registers_[base + 4]);
    }
    // The three control registers, at base + 4 of each voice; one sync bit among them is enough to
    // set the flag.
    anySync_ = ((registers_[0x04] | registers_[0x0B] | registers_[0x12]) & Oscillator::kSync) != 0;
    linkVoices();
    for (int i = 0; i < 3; ++i) {
        applyRates(i);
    }
    updateCutoff();
    // Takes bits 4 to 6 and drops bit 7, so 0x9F gives 1.
    filter_.setModeBits((registers_[0x18] >> 4) & 7);
    // Scales the high nibble to the range 0 to 1: 0x80 gives 8/15, about 0.53.
    filter_.setResonance((registers_[0x17] >> 4) / 15.0);
}

// A chunk is applied only once it was read whole, so a damaged file never leaves the chip half loaded.
bool SID::loadRegisterChunk(const ChunkHeader& header, StateReader& reader) {
    reader.enterChunk(header);
    std::array<uint8_t, kRegisterCount> loaded{};
    const bool ok = reader.readBytes(loaded.data(), loaded.size());
    reader.leaveChunk(header);
    if (!ok) {
        return false;
    }
    registers_ = loaded;
    applyRegistersToVoices();
    return true;
}

// Works in three stages: the coarse values, the optional cycle-level part, then the chip. Nothing
// before the check of ok may write to a member, or a refused chunk would leave its mark.
bool SID::loadRuntimeChunk(const ChunkHeader& header, StateReader& reader) {
    reader.enterChunk(header);
    uint8_t mode = 0;
    uint8_t model = 0;
    double accumulator = 0.0, dcIn = 0.0, dcOut = 0.0;
    std::array<VoiceRecord, 3> records{};
    double low = 0.0, band = 0.0, high = 0.0, dc = 0.0;
    bool ok = reader.readU8(mode) && reader.readU8(model) && reader.readDouble(accumulator) &&
              reader.readDouble(dcIn) && reader.readDouble(dcOut);
    for (VoiceRecord& r : records) {
        // The state is a raw byte here and is later handed to the envelope, so numbers above the
        // last stage are refused.
        ok = ok && readVoice(reader, r) && r.state <= Envelope::Release;
    }
    ok = ok && reader.readDouble(low) && reader.readDouble(band) && reader.readDouble(high) && reader.readDouble(dc);
    std::array<std::array<uint32_t, Oscillator::kSnapshotSize>, 3> oscillators{};
    std::array<std::array<uint32_t, Envelope::kSnapshotSize>, 3> envelopes{};
    uint8_t bus = 0;
    uint32_t busLeft = 0;
    // An older chunk ends after the filter values. Fewer than four bytes left can't hold even one
    // snapshot word and count as no detail.
    const bool detailed = ok && reader.canRead(4);
    if (detailed) {
        for (int i = 0; i < 3; ++i) {
            for (uint32_t& x : oscillators[i]) ok = ok && reader.readU32(x);
            for (uint32_t& x : envelopes[i]) ok = ok && reader.readU32(x);
        }
        // The limit is the hold time for model 1, whichever model the chunk names.
        ok = ok && reader.readU8(bus) && reader.readU32(busLeft) &&
             busLeft <= busValueHoldCycles(1);
        // Check every record before any is applied.
        for (int i = 0; i < 3 && ok; ++i) {
            // Throwaway objects take the snapshots first, because restoreSnapshot is itself the
            // check. Using the real voices could change the first before the third is refused.
            Oscillator probeOsc;
            Envelope probeEnv;
            ok = probeOsc.restoreSnapshot(oscillators[i]) && probeEnv.restoreSnapshot(envelopes[i]);
        }
    }
    // Left on failure too, before the early return.
    reader.leaveChunk(header);
    if (!ok) {
        return false;
    }

    setVideoMode(mode);
    setModel(model);
    // A sample period is about 22 cycles; a larger banked count could only come from a damaged file
    // and would release a burst of samples on the next clock.
    cycleAccumulator_ = std::clamp(finiteOr(accumulator, 0.0), 0.0, 64.0);
    // The due point depends on the accumulator just replaced, so it has to be worked out again.
    refreshSampleDue();
    dcInput_ = std::clamp(finiteOr(dcIn, 0.0), -2.0, 2.0);
    dcOutput_ = std::clamp(finiteOr(dcOut, 0.0), -4.0, 4.0);
    for (int i = 0; i < 3; ++i) {
        const VoiceRecord& r = records[i];
        Oscillator& osc = voices_[i].oscillator;
        Envelope& env = voices_[i].envelope;
        osc.setFrequency(r.frequency);
        osc.setPhase(r.phase);
        osc.setAccumulator(r.accumulator);
        osc.setWrapped(r.wrapped);
        osc.setNoiseRegister(r.noise);
        env.setRates(r.attack, r.decay, r.sustain, r.release);
        env.restore(r.state, r.exponentialCount, r.exponentialPeriod);
        env.setLevel(r.level);
    }
    filter_.restore(low, band, high, dc);
    // Comes after the coarse values, so that where both describe the same thing the snapshot has
    // the last word. The answers are ignored because the probes already accepted these records.
    if (detailed) {
        for (int i = 0; i < 3; ++i) {
            voices_[i].oscillator.restoreSnapshot(oscillators[i]);
            voices_[i].envelope.restoreSnapshot(envelopes[i]);
        }
        busValue_ = bus;
        // Turns the remainder back into an absolute count: 800 left at cycle 100 expires at 900. A
        // remainder of 0 puts the expiry at the present cycle, which saveState treats as expired.
        busExpiry_ = elapsedCycles() + busLeft;
    }
    return true;
}
