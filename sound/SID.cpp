/*
 * Runs the chip on demand: clock cycles are only banked in the sample clock, and catchUp() hands
 * them to the voices in one span before voice state is read or changed. A register write is stored
 * in the register file and then decoded from there into the oscillators, envelopes or filter, so a
 * field split over two bytes sees both halves. When a sample falls due, the voices catch up and
 * the mixer turns them and the filter into output. Loading a state uses the same setters, then
 * overlays the saved internals.
 */
#include "sound/SID.h"

#include <cmath>

#include "cpu/CPU.h"
#include "diagnostics/ChunkHeader.h"
#include "diagnostics/TraceManager.h"
#include "video/Vic.h"

namespace {

constexpr double kNtscClock = 1022727.0;
constexpr double kPalClock = 985248.0;

// NaN, infinities, zero and negative rates all collapse to 0.0, so one value stands for no usable
// rate.
double validRate(double rate) {
    return (std::isfinite(rate) && rate > 0.0) ? rate : 0.0;
}

}  // namespace

// The parameter is checked three times because voices_ and filter_ are declared before sampleRate_
// and so are built while that member is still unset. The chip clock stays 0 until setVideoMode()
// runs.
SID::SID(double sampleRate)
    : voices_(validRate(sampleRate)), filter_(validRate(sampleRate)), sampleRate_(validRate(sampleRate)) {
    filter_.setModel(model_);
    updateCutoff();
}

// --- time ---

void SID::catchUp() {
    // Cycles still held only in the run loop's count must be banked first, or the voices would
    // miss them.
    sampleClock_.bankRunClock();
    if (const uint64_t cycles = sampleClock_.takePending(); cycles != 0) {
        // Cycles taken from the bank move into cycles_, so elapsedCycles() gives the same answer
        // before and after.
        cycles_ += cycles;
        voices_.advance(cycles);
    }
}

// Casting const away is defined only while the SID object itself was not declared const.
void SID::settle() const {
    const_cast<SID*>(this)->catchUp();
}

void SID::clockEachCycle(uint64_t cycles) {
    catchUp();
    for (uint64_t i = 0; i < cycles; ++i) {
        voices_.clock();
    }
    cycles_ += cycles;
    // The voices already ran these cycles, so they are counted towards the next sample but not
    // banked, which would run them twice.
    if (sampleClock_.count(cycles)) {
        produceSamples();
    }
}

// The samples due once the sample clock has reached a sample period (clock() banks the cycles).
void SID::produceSamples() {
    const uint64_t n = sampleClock_.takeDueSamples();
    catchUp();
    // When several samples are due, all of them are mixed after the one catchUp(), with no chip
    // cycles run in between.
    for (uint64_t i = 0; i < n; ++i) {
        samples_.pushSample(nextSample());
    }
}

// The two raw bytes go along because the filter's setters receive only resonance and mode bits;
// routing, volume and the voice 3 switch stay in the registers.
double SID::nextSample() {
    return mixer_.mix(voices_, filter_, registers_.value(SIDRegisterFile::kResFilt),
                      registers_.value(SIDRegisterFile::kModeVol), model_);
}

// --- registers ---

uint8_t SID::readRegister(uint16_t address) {
    catchUp();
    uint8_t value = 0;
    // Five address bits count, so the registers repeat every 32 bytes: $D43B reads the same as
    // $D41B.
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
        // Returning here skips drive(), so such a read does not restart the hold time of the bus
        // value.
        default:
            // A write-only or unused register: the last value on the chip's data bus.
            return registers_.busValue(elapsedCycles());
    }
    registers_.drive(value, elapsedCycles(), model_);
    return value;
}

void SID::writeRegister(uint16_t address, uint8_t value) {
    // Cycles that have already passed must run with the old register contents, so the voices catch
    // up before anything is stored.
    catchUp();
    const uint8_t reg = address & 0x1F;
    traceWrite(reg, value);
    // A write to $19-$1F stores nothing, yet its byte still crosses the bus, so this comes before
    // the range check.
    registers_.drive(value, elapsedCycles(), model_);
    if (reg >= SIDRegisterFile::kCount) {
        return;
    }
    registers_.store(reg, value);
    switch (reg) {
        case SIDRegisterFile::kFcLow:
        case SIDRegisterFile::kFcHigh:
            updateCutoff();
            break;
        case SIDRegisterFile::kResFilt:
            filter_.setResonance((value >> 4) / 15.0);
            break;
        case SIDRegisterFile::kModeVol:
            // The mask drops bit 7, the voice 3 switch: $9F gives 9, then 1, which is low-pass
            // alone.
            filter_.setModeBits((value >> 4) & 7);
            break;
        default:
            writeVoiceRegister(reg, value);
            break;
    }
}

// Takes registers 0 to 20 only. Register 11, for example, is voice 11 / 7 = 1, offset 11 % 7 = 4,
// its control byte.
void SID::writeVoiceRegister(uint8_t reg, uint8_t value) {
    const int v = reg / SIDRegisterFile::kVoiceStride;
    Oscillator& osc = voices_[v].oscillator;
    switch (reg % SIDRegisterFile::kVoiceStride) {
        case 0:
        case 1:
            // Read back from the register file, so the new byte joins the stored other half;
            // store() must have run already.
            osc.setFrequency(registers_.frequency(v));
            break;
        case 2:
        case 3:
            osc.setPulseWidth(registers_.pulseWidth(v));
            break;
        case 4:
            voices_.writeControl(v, value);
            break;
        // Offsets 5 and 6 both end here: all four nibbles are passed, two of them from the byte
        // that was not written.
        default: {
            const uint8_t ad = registers_.attackDecay(v);
            const uint8_t sr = registers_.sustainRelease(v);
            voices_[v].setADSR(ad >> 4, ad & 0x0F, sr >> 4, sr & 0x0F);
            break;
        }
    }
}

// The result depends on both the model and the FC registers, so this must run after either
// changes.
void SID::updateCutoff() {
    filter_.setCutoff(cutoffForRegister(model_, registers_.cutoff()));
}

// --- configuration ---

void SID::reset() {
    // The cycle count runs on through a reset, and clear() leaves the bus alone, so the bus
    // value's expiry still fits.
    catchUp();
    sampleClock_.reset();
    samples_.reset();
    mixer_.reset();
    registers_.clear();
    voices_.reset();
    filter_.clearState();
    voices_.setModel(model_);
    filter_.setModel(model_);
    updateCutoff();
    setVideoMode(videoMode_);
}

void SID::setVideoMode(int32_t mode) {
    catchUp();
    videoMode_ = mode;
    // Any nonzero mode is PAL. At 44100 Hz that makes about 22.3 cycles per sample, against 23.2
    // for NTSC.
    clockHz_ = mode != 0 ? kPalClock : kNtscClock;
    voices_.setClock(clockHz_);
    sampleClock_.setRate(clockHz_, sampleRate_);
}

void SID::setSampleRate(double rate) {
    // The cycles the loop ran so far went through the accumulator at the old rate.
    sampleClock_.bankRunClock();
    sampleRate_ = validRate(rate);
    voices_.setSampleRate(sampleRate_);
    filter_.setSampleRate(sampleRate_);
    sampleClock_.setRate(clockHz_, sampleRate_);
}

void SID::setModel(int32_t model) {
    catchUp();
    model_ = model;
    voices_.setModel(model);
    filter_.setModel(model);
    updateCutoff();
}

// --- views ---

const Voice& SID::voice(int index) const {
    settle();
    return voices_[index];
}

// The reference shows the voice as of now; cycles banked later reach it only after another
// catchUp().
Voice& SID::voice(int index) {
    catchUp();
    return voices_[index];
}

// --- save states ---

void SID::saveState(StateWriter& w) const {
    settle();
    SIDStateCodec::writeRegisters(w, registers_.bytes());
    SIDStateCodec::Runtime s;
    s.videoMode = static_cast<uint8_t>(videoMode_);
    s.model = static_cast<uint8_t>(model_);
    s.cycleAccumulator = sampleClock_.cycleAccumulator();
    s.dcInput = mixer_.dcInput();
    s.dcOutput = mixer_.dcOutput();
    for (int i = 0; i < 3; ++i) {
        const Oscillator& o = voices_[i].oscillator;
        const Envelope& e = voices_[i].envelope;
        // Filled by position, so the order must match the fields of SIDStateCodec::Voice.
        s.voices[i] = {o.phaseAccumulator().phase(), o.phaseAccumulator().msbRising(), o.noiseRegister(),
                       o.accumulator(), o.frequency(), static_cast<uint8_t>(e.state()), e.level(),
                       e.attackNibble(), e.decayNibble(), e.sustainNibble(), e.releaseNibble(),
                       e.exponentialCounter().count(), e.exponentialCounter().period()};
        s.oscillators[i] = o.snapshot();
        s.envelopes[i] = e.snapshot();
    }
    s.lowPass = filter_.lowPass();
    s.bandPass = filter_.bandPass();
    s.highPass = filter_.highPass();
    s.dcLevel = filter_.dcLevel();
    s.bus = registers_.busValue(elapsedCycles());
    // The remaining cycles are saved rather than the expiry, since the loading chip has its own
    // cycle count to add them to.
    s.busLeft = registers_.busLeft(elapsedCycles());
    SIDStateCodec::writeRuntime(w, s);
}

// A chunk is applied only once it was read whole, so a damaged file never leaves the chip half loaded.
bool SID::loadState(const ChunkHeader& header, StateReader& reader) {
    catchUp();
    if (header.tagIs("SID0")) {
        SIDStateCodec::Registers loaded{};
        if (!SIDStateCodec::readRegisters(header, reader, loaded)) {
            return false;
        }
        registers_.load(loaded);
        applyRegisters();
        return true;
    }
    if (header.tagIs("SIDX")) {
        SIDStateCodec::Runtime s;
        if (!SIDStateCodec::readRuntime(header, reader, s)) {
            return false;
        }
        applyRuntime(s);
        return true;
    }
    return false;
}

// Sets the parts directly from the loaded bytes, without writeRegister(), so loading neither
// drives the bus nor leaves trace records.
void SID::applyRegisters() {
    for (int i = 0; i < 3; ++i) {
        Oscillator& osc = voices_[i].oscillator;
        osc.setFrequency(registers_.frequency(i));
        osc.setPulseWidth(registers_.pulseWidth(i));
        voices_.restoreControl(i, registers_.control(i));
    }
    for (int i = 0; i < 3; ++i) {
        const uint8_t ad = registers_.attackDecay(i);
        const uint8_t sr = registers_.sustainRelease(i);
        voices_[i].setADSR(ad >> 4, ad & 0x0F, sr >> 4, sr & 0x0F);
    }
    updateCutoff();
    filter_.setModeBits((registers_.value(SIDRegisterFile::kModeVol) >> 4) & 7);
    filter_.setResonance((registers_.value(SIDRegisterFile::kResFilt) >> 4) / 15.0);
}

void SID::applyRuntime(const SIDStateCodec::Runtime& s) {
    // Mode and model come first because both catch up and reconfigure the parts; the saved values
    // must be written after that.
    setVideoMode(s.videoMode);
    setModel(s.model);
    sampleClock_.restoreAccumulator(s.cycleAccumulator);
    mixer_.restore(s.dcInput, s.dcOutput);
    for (int i = 0; i < 3; ++i) {
        const SIDStateCodec::Voice& r = s.voices[i];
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
    filter_.restore(s.lowPass, s.bandPass, s.highPass, s.dcLevel);
    // Detailed snapshots are laid over the basic fields set above. Without them those fields
    // stand, and the bus keeps its present value.
    if (s.detailed) {
        for (int i = 0; i < 3; ++i) {
            voices_[i].oscillator.restoreSnapshot(s.oscillators[i]);
            voices_[i].envelope.restoreSnapshot(s.envelopes[i]);
        }
        registers_.restoreBus(s.bus, s.busLeft, elapsedCycles());
    }
}

void SID::traceWrite(uint8_t reg, uint8_t value) const {
    if (traceManager_ == nullptr || !traceManager_->isEnabled() || !traceManager_->hasCategory(TraceCategory::Sid)) {
        return;
    }
    TraceTimestamp stamp;
    stamp.cycles = cpu_ != nullptr ? cpu_->totalCycles : 0;
    if (vic_ != nullptr) {
        stamp.rasterLine = vic_->rasterLine;
        // A raster cycle is eight dots wide, so cycle 10 is stamped as dot 80.
        stamp.rasterDot = static_cast<uint16_t>(vic_->rasterCycle * 8);
    }
    traceManager_->traceSidWrite(reg, value, stamp);
}
