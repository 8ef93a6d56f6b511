/*
 * Converts the two chunks to and from plain records without touching a chip. Writers and readers
 * go through the fields in the same fixed order, since position alone identifies a value. Reads
 * fill the caller's record directly, so it may be partly filled when the answer is false and
 * should be applied only after true. Out-of-range values are reported through the reader's refuse,
 * while odd accumulator and DC values are brought into range.
 */
#include "sound/SIDStateCodec.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

namespace {

// Mirrors writeVoice field by field. The first failed read ends the chain, so later fields keep
// what they held.
bool readVoice(StateReader& r, SIDStateCodec::Voice& v) {
    return r.readDouble(v.phase) && r.readBool(v.wrapped) && r.readU32(v.noise) && r.readU32(v.accumulator) &&
           r.readU16(v.frequency) && r.readU8(v.state) && r.readDouble(v.level) && r.readU8(v.attack) &&
           r.readU8(v.decay) && r.readU8(v.sustain) && r.readU8(v.release) && r.readU32(v.exponentialCount) &&
           r.readU32(v.exponentialPeriod);
}

// A change of order or width here shifts every value after it, so readVoice must change with it
// and existing files would no longer read correctly.
void writeVoice(StateWriter& w, const SIDStateCodec::Voice& v) {
    w.writeDouble(v.phase);
    w.writeBool(v.wrapped);
    w.writeU32(v.noise);
    w.writeU32(v.accumulator);
    w.writeU16(v.frequency);
    w.writeU8(v.state);
    w.writeDouble(v.level);
    w.writeU8(v.attack);
    w.writeU8(v.decay);
    w.writeU8(v.sustain);
    w.writeU8(v.release);
    w.writeU32(v.exponentialCount);
    w.writeU32(v.exponentialPeriod);
}

// std::clamp lets NaN through, so this has to be applied first.
double finiteOr(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
}

// Reads the part after the filter values. It may return early at any point, because readRuntime
// leaves the chunk for it.
bool readDetail(StateReader& reader, SIDStateCodec::Runtime& s) {
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        // After one failure ok stays false, and the remaining turns read nothing.
        for (uint32_t& x : s.oscillators[i]) ok = ok && reader.readU32(x);
        for (uint32_t& x : s.envelopes[i]) ok = ok && reader.readU32(x);
    }
    if (!(ok && reader.readU8(s.bus) && reader.readU32(s.busLeft))) return false;
    // The longer of the two models' hold times.
    if (s.busLeft > SIDRegisterFile::busHoldCycles(1)) return reader.refuse("busLeft", s.busLeft);
    // Check every record before any is applied.
    for (int i = 0; i < 3; ++i) {
        // Made anew for each voice and then discarded: restoring into them shows whether a
        // snapshot is acceptable, without a chip at hand.
        Oscillator probeOsc;
        Envelope probeEnv;
        // Gives the refusal its place, such as "voices[1] oscillator cycle state".
        const std::string voice = "voices[" + std::to_string(i) + "]";
        if (!probeOsc.restoreSnapshot(s.oscillators[i]))
            return reader.refuse(voice + " oscillator cycle state");
        if (!probeEnv.restoreSnapshot(s.envelopes[i]))
            return reader.refuse(voice + " envelope cycle state");
    }
    return true;
}

}  // namespace

// No length is written with the bytes; the reader takes its count from the array's fixed size.
void SIDStateCodec::writeRegisters(StateWriter& w, const Registers& registers) {
    w.beginChunk("SID0");
    w.writeBytes(registers.data(), registers.size());
    w.endChunk();
}

// The detailed flag is not consulted: the cycle-level part is always written, so the caller must
// have filled it.
void SIDStateCodec::writeRuntime(StateWriter& w, const Runtime& s) {
    w.beginChunk("SIDX");
    w.writeU8(s.videoMode);
    w.writeU8(s.model);
    w.writeDouble(s.cycleAccumulator);
    w.writeDouble(s.dcInput);
    w.writeDouble(s.dcOutput);
    for (const Voice& v : s.voices) {
        writeVoice(w, v);
    }
    w.writeDouble(s.lowPass);
    w.writeDouble(s.bandPass);
    w.writeDouble(s.highPass);
    w.writeDouble(s.dcLevel);
    for (int i = 0; i < 3; ++i) {
        for (uint32_t x : s.oscillators[i]) w.writeU32(x);
        for (uint32_t x : s.envelopes[i]) w.writeU32(x);
    }
    w.writeU8(s.bus);
    w.writeU32(s.busLeft);
    w.endChunk();
}

// Reads straight into the caller's array; pass a temporary where the old registers must survive a
// failure.
bool SIDStateCodec::readRegisters(const ChunkHeader& header, StateReader& reader, Registers& registers) {
    reader.enterChunk(header);
    const bool ok = reader.readBytes(registers.data(), registers.size());
    reader.leaveChunk(header);
    return ok;
}

// Reads the coarse values, then the detail if there is any. The flag s.detailed tells the caller
// whether the snapshots and the bus fields came from the chunk.
bool SIDStateCodec::readRuntime(const ChunkHeader& header, StateReader& reader, Runtime& s) {
    reader.enterChunk(header);
    bool ok = reader.readU8(s.videoMode) && reader.readU8(s.model) && reader.readDouble(s.cycleAccumulator) &&
              reader.readDouble(s.dcInput) && reader.readDouble(s.dcOutput);
    for (size_t i = 0; ok && i < s.voices.size(); ++i) {
        // Refers to the element that readVoice fills, so the state check on the right of && sees
        // the new value.
        const Voice& v = s.voices[i];
        // The refusal is reached only for a state out of range, and the check relies on it
        // answering false.
        ok = readVoice(reader, s.voices[i]) &&
             (v.state <= Envelope::Release || reader.refuse("voices[" + std::to_string(i) + "].state", v.state));
    }
    // Only the two standards and the two models exist.
    ok = ok && (s.videoMode <= 1 || reader.refuse("videoMode", s.videoMode)) &&
         (s.model <= 1 || reader.refuse("model", s.model));
    ok = ok && reader.readDouble(s.lowPass) && reader.readDouble(s.bandPass) && reader.readDouble(s.highPass) &&
         reader.readDouble(s.dcLevel);
    // Stays false after a coarse failure, so that no detail is read from a wrong position. Up to
    // three leftover bytes also count as no detail.
    s.detailed = ok && reader.canRead(4);
    if (s.detailed) {
        ok = readDetail(reader, s);
    }
    // The one exit from the chunk, for success and every kind of failure alike.
    reader.leaveChunk(header);
    // A sample period is about 22 cycles; a larger banked count could only come from a damaged file
    // and would release a burst of samples on the next clock.
    s.cycleAccumulator = std::clamp(finiteOr(s.cycleAccumulator, 0.0), 0.0, 64.0);
    // 5.0 becomes 2.0, but an infinity becomes 0.0, as finiteOr acts before the clamp.
    s.dcInput = std::clamp(finiteOr(s.dcInput, 0.0), -2.0, 2.0);
    s.dcOutput = std::clamp(finiteOr(s.dcOutput, 0.0), -4.0, 4.0);
    return ok;
}
