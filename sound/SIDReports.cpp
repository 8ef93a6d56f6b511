// The SID's texts for the monitor's sid command: the audio queue's health, the voices and the filter,
// and a preview of the model's cutoff curve. Everything here reads; nothing changes the chip.

#include <cmath>
#include <iomanip>
#include <sstream>

#include "sound/SIDReports.h"

#include "sound/SID.h"
#include "sound/SidModelProfile.h"

namespace {

// This and the next four are offsets within a voice's seven registers, to be added to the voice's
// base.
constexpr int kRegPwLow = 2;
constexpr int kRegPwHigh = 3;
constexpr int kRegControl = 4;
constexpr int kRegAttackDecay = 5;
constexpr int kRegSustainRelease = 6;
// Unlike the offsets above, this and the next are whole register numbers, used without a voice
// base.
constexpr int kRegResFilt = 0x17;
constexpr int kRegModeVol = 0x18;
// In samples: at 44100 Hz this is about 46 ms of sound.
constexpr int kHealthyCushion = 2048;
// Also in samples. The test is for more than this, so a deficit of 5000, about 113 ms at 44100 Hz,
// is the first to count as starving.
constexpr uint64_t kStarvingDeficit = 4999;

// Hexadecimal of the given width, zero-filled; upper or lower case.
std::string hex(uint32_t value, int width, bool upper = true) {
    // A stream of its own keeps the hex base and the zero fill out of the caller's text. The width
    // is a minimum: 0x2A at width 4 gives 002A, while 0x123 at width 2 still prints all three
    // digits.
    std::ostringstream out;
    out << (upper ? std::uppercase : std::nouppercase) << std::hex << std::setw(width) << std::setfill('0')
        << value;
    return out.str();
}

// Uses its own stream for the same reason as hex(), so the precision set here does not stick to
// the report. A value of 0.5 with three decimals gives 0.500.
std::string fixed(double value, int decimals) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

const char* yesNo(bool on) { return on ? "Y" : "N"; }

// Any number other than 1 reads as a 6581, the same split that busHoldCycles() makes.
const char* modelName(int32_t model) { return model == 1 ? "8580" : "6581"; }

// The same 11-bit value that SID::updateCutoff() maps to a frequency, so the report and the filter
// start from one number.
uint32_t cutoffRegister(const SID& sid) {
    return sid.registers().cutoff();
}

// The waveform bits of a control byte in TRI, SAW, PULSE, NOISE order.
struct WaveformBit {
    // One control bit to test. The tables below also use this type for bits that are not
    // waveforms, such as gate and sync.
    uint8_t mask;
    const char* name;
};
constexpr WaveformBit kWaveforms[] = {{Oscillator::kTriangle, "TRI"},
                                      {Oscillator::kSawtooth, "SAW"},
                                      {Oscillator::kPulse, "PULSE"},
                                      {Oscillator::kNoise, "NOISE"}};

int waveformCount(uint8_t control) {
    int count = 0;
    // The comparison turns a set bit into 1; adding the masked value itself would add the bit's
    // weight instead.
    for (const auto& w : kWaveforms) count += (control & w.mask) != 0;
    return count;
}

// Noise counts as one waveform itself, so noise alone gives false and noise with pulse gives true.
bool noiseCombined(uint8_t control) { return (control & Oscillator::kNoise) != 0 && waveformCount(control) > 1; }

// Joins the selected names in table order: triangle with pulse gives TRI+PULSE, and no waveform
// bit gives NONE. The warning is decided from the control byte, not from the text built so far.
std::string waveformName(uint8_t control) {
    std::string name;
    for (const auto& w : kWaveforms) {
        if ((control & w.mask) == 0) continue;
        if (!name.empty()) name += "+";
        name += w.name;
    }
    if (name.empty()) name = "NONE";
    if (noiseCombined(control)) name += "  WARNING: noise-combined waveform";
    return name;
}

// The control bits in the order the voice line names them.
std::string controlBitNames(uint8_t control) {
    static constexpr WaveformBit bits[] = {{Oscillator::kNoise, "NOISE "}, {Oscillator::kPulse, "PULSE "},
                                           {Oscillator::kSawtooth, "SAW "}, {Oscillator::kTriangle, "TRI "},
                                           {Oscillator::kTest, "TEST "},    {Oscillator::kRing, "RING "},
                                           {Oscillator::kSync, "SYNC "},    {Oscillator::kGate, "GATE "}};
    // Each name brings its own trailing space, so pulse with gate gives "PULSE GATE " and the
    // closing bracket of the voice line follows a space. No bits give an empty string.
    std::string names;
    for (const auto& b : bits) {
        if (control & b.mask) names += b.name;
    }
    return names;
}

std::string controlFlags(uint8_t control) {
    static constexpr WaveformBit bits[] = {{Oscillator::kGate, "GATE="},     {Oscillator::kSync, "SYNC="},
                                           {Oscillator::kRing, "RING="},     {Oscillator::kTest, "TEST="},
                                           {Oscillator::kTriangle, "TRI="},  {Oscillator::kSawtooth, "SAW="},
                                           {Oscillator::kPulse, "PULSE="},   {Oscillator::kNoise, "NOISE="}};
    std::string flags = "[";
    for (const auto& b : bits) {
        // The opening bracket is already one character, so only a longer string has a flag before
        // this one and needs a separator.
        if (flags.size() > 1) flags += " ";
        flags += b.name;
        flags += yesNo((control & b.mask) != 0);
    }
    return flags + "]\n";
}

// The envelope's timing as the reference clock gives it: an attack takes 255 rate periods, a full
// decay or release 756, as the exponential divider stretches the steps near zero.
constexpr double kReferenceClock = 1022727.0;

// Chip cycles per envelope step, from 9 for nibble 0 to 31251 for nibble 15. It is returned as a
// double so that the time formulas divide without truncating.
double ratePeriod(uint8_t nibble) { return RateCounter::kRatePeriods[nibble & 15]; }

// Attack, decay and release times come from the fixed reference clock, whatever clock the chip
// runs at; the chip's own is printed near the end. Attack nibble 0 gives 255 * 9 / 1022727 =
// 0.002244 s, and decay nibble 0 gives 756 * 9 / 1022727 = 0.006653 s.
void describeEnvelope(std::ostringstream& out, const Envelope& env) {
    const double rate = env.sampleRate();
    // The int() casts make the counters print as numbers, because a byte type would go out as a
    // character. A sample rate of 0 prints 0 cycles per sample instead of dividing by it.
    out << "ENV Debug:\n"
        << "  State:              " << Envelope::stateName(env.state()) << "\n"
        << "  ADSR nibbles:       A=$" << hex(env.attackNibble(), 1) << " D=$" << hex(env.decayNibble(), 1)
        << " S=$" << hex(env.sustainNibble(), 1) << " R=$" << hex(env.releaseNibble(), 1) << "\n"
        << "  Counter:            $" << hex(env.counter(), 2) << " (" << int(env.counter()) << "/255)\n"
        << "  Level:              " << fixed(env.level(), 6) << "\n"
        << "  Attack time:        " << fixed(255.0 * ratePeriod(env.attackNibble()) / kReferenceClock, 6) << " s\n"
        << "  Decay time:         " << fixed(756.0 * ratePeriod(env.decayNibble()) / kReferenceClock, 6) << " s\n"
        << "  Sustain level:      " << fixed(env.sustainNibble() / 15.0, 6) << "\n"
        << "  Release time:       " << fixed(756.0 * ratePeriod(env.releaseNibble()) / kReferenceClock, 6)
        << " s\n"
        << "  Sustain counter:    $" << hex(env.sustainLevel(), 2) << " (" << int(env.sustainLevel()) << "/255)\n"
        << "  Step accumulator:   " << fixed(env.rateCounter().value(), 3) << "\n"
        << "  Exponential count:  " << env.exponentialCounter().count() << "\n"
        << "  Exponential period: " << env.exponentialCounter().period() << "\n"
        << "  Attack step cycles: " << fixed(ratePeriod(env.attackNibble()), 3) << "\n"
        << "  Decay step cycles:  " << fixed(ratePeriod(env.decayNibble()), 3) << "\n"
        << "  Release step cycles:" << fixed(ratePeriod(env.releaseNibble()), 3) << "\n"
        << "  SID clock:          " << fixed(env.clockHz(), 3) << " Hz\n"
        << "  Sample rate:        " << fixed(rate, 3) << " Hz\n"
        << "  SID cycles/sample:  " << fixed(rate > 0.0 ? env.clockHz() / rate : 0.0, 3) << "\n";
}

// The caller passes the frequency and pulse width as the register file holds them. They are
// printed beside the oscillator's own copies, so a difference between the two shows up in the
// report.
void describeOscillator(std::ostringstream& out, const Oscillator& osc, uint16_t freqRegister, uint16_t pwRegister,
                        double sampleRate) {
    const PhaseAccumulator& phase = osc.phaseAccumulator();
    const WaveformSelector& selector = osc.selector();
    const uint8_t control = osc.control();
    const SidModelProfile& profile = SidModelProfile::forModel(osc.model());
    // The accumulator is masked to 24 bits, so its phase is already below 1 and taking off the
    // floor changes nothing; $800000 reads as 0.5 and as $0800 in the 12-bit saw line. Pulse width
    // is taken out of 4096 here, so $FFF shows 99.98%, while the voice summary divides by 4095 and
    // shows 100.0%.
    out << "OSC Debug:\n"
        << "  FREQ reg:          $" << hex(freqRegister, 4) << " (" << freqRegister << ")\n"
        << "  Frequency:         " << fixed(osc.frequencyHz(), 3) << " Hz\n"
        << "  Phase:             " << fixed(phase.phase() - std::floor(phase.phase()), 6) << "\n"
        << "  Phase overflow:    " << yesNo(phase.msbRising()) << "\n"
        << "  Accumulator24:      $" << hex(osc.accumulator(), 6) << "\n"
        << "  Internal FREQ reg:  $" << hex(osc.frequency(), 4) << " (" << osc.frequency() << ")\n"
        << "  PW reg:            $" << hex(pwRegister, 4) << " (" << pwRegister << "/4095)\n"
        << "  Pulse width:       " << fixed(100.0 * (selector.pulseWidth() / 4096.0), 2) << "%\n"
        << "  CTRL:              $" << hex(control, 2) << "  "
        << "  Waveform select:   " << waveformName(control) << "\n"
        << "  Combined waveform: " << yesNo(waveformCount(control) >= 2) << "\n"
        << "  Combined gamma:    " << fixed(profile.combinedGamma, 3) << "\n"
        << "  Noise comb gamma:  " << fixed(profile.noiseCombinedGamma, 3) << "\n"
        << "  Noise comb gain:   " << fixed(profile.noiseCombinedGain, 3) << "\n"
        << "  Combined gain:     " << fixed(profile.combinedGain, 3) << "\n"
        << "  Noise combined:    " << yesNo(noiseCombined(control)) << "\n"
        << controlFlags(control)
        << "  Noise LFSR:        $" << hex(osc.noiseRegister() & 0x7FFFFF, 6) << "\n"
        << "  Noise output8:     $" << hex(osc.noiseGenerator().byte(), 2) << "\n"
        << "  Noise output12:    $" << hex(osc.noiseGenerator().output(), 4) << "\n"
        << "  OSC3 read value:   $" << hex(osc.readOsc3(), 2) << "\n"
        << "  Raw saw12:         $" << hex(osc.accumulator() >> 12, 4) << "\n"
        << "  Raw triangle12:    $" << hex(phase.triangle(selector.ringMode()), 4) << "\n"
        << "  Raw pulse12:       $" << hex(selector.pulse(), 4) << "\n";
    // An accumulator starts out as its own sync and ring source, so an unlinked voice shows its
    // own phase here. The (none) text appears only once a null source has been set.
    if (const PhaseAccumulator* sync = phase.syncSource()) {
        out << "  SYNC source phase: " << fixed(sync->phase(), 6) << " overflow=" << yesNo(sync->msbRising()) << "\n";
    } else {
        out << "  SYNC source phase: (none)\n";
    }
    if (const PhaseAccumulator* ring = phase.ringSource()) {
        out << "  RING source phase: " << fixed(ring->phase(), 6) << "\n";
    } else {
        out << "  RING source phase: (none)\n";
    }
    out << "  SID clock:         " << fixed(osc.clockHz(), 3) << " Hz\n"
        << "  Sample rate:       " << fixed(sampleRate, 3) << " Hz\n";
}

// The index is 0 to 2 and is printed as 1 to 3. A summary built from the raw registers comes
// first, then the envelope and oscillator details, which reuse the same frequency and pulse width.
void describeVoice(std::ostringstream& out, const SID& sid, int index) {
    const int base = index * 7;
    // Fetching the voice through the const accessor settles the chip, so its banked cycles are run
    // before the values are read.
    const Voice& voice = sid.voice(index);
    const uint16_t freq = static_cast<uint16_t>(sid.registers().value(base) | sid.registers().value(base + 1) << 8);
    // The high byte's upper nibble is not part of the width and is masked off, which keeps the
    // value within 0 to 4095.
    const uint16_t pw =
        static_cast<uint16_t>((sid.registers().value(base + kRegPwHigh) & 0x0F) << 8 | sid.registers().value(base + kRegPwLow));
    const uint8_t control = sid.registers().value(base + kRegControl);
    const uint8_t ad = sid.registers().value(base + kRegAttackDecay);
    const uint8_t sr = sid.registers().value(base + kRegSustainRelease);
    const Envelope& env = voice.envelope;

    // The control byte goes straight into this stream, padded with a blank rather than a zero: 8
    // prints as " 8". Since std::hex sticks to the stream, std::dec must follow, or later integers
    // such as the decimal counters would come out in hex.
    out << "SID Voice " << index + 1 << ":\n"
        << "  FREQ=$" << hex(freq, 4) << " (" << fixed(voice.oscillator.frequencyHz(), 1) << " Hz)\n"
        << "  PW=$" << hex(pw, 4) << " (" << fixed(pw / 4095.0 * 100.0, 1) << "%)\n"
        << "  CTRL=$" << std::setw(2) << std::setfill(' ') << std::hex << int(control) << std::dec << " ("
        << controlBitNames(control) << ")\n"
        << "  ADSR: A=$" << hex(ad >> 4, 1, false) << " D=$" << hex(ad & 0x0F, 1, false) << " S=$"
        << hex(sr >> 4, 1, false) << " R=$" << hex(sr & 0x0F, 1, false) << "\n"
        << "  ENV State=" << Envelope::stateName(env.state()) << " Counter=$" << hex(env.counter(), 2, false)
        << " Level=" << fixed(env.level(), 3) << "\n";
    describeEnvelope(out, env);
    out << "\n";
    describeOscillator(out, voice.oscillator, freq, pw, sid.sampleRate());
}

// Splits the two packed registers bit by bit. RES/FILT $F1 reads as resonance 15/15 with only
// voice 1 routed to the filter; MODE/VOL $1F reads as low-pass alone, voice 3 not switched off and
// volume 15/15.
void describeFilterBlock(std::ostringstream& out, const SID& sid) {
    const uint8_t res = sid.registers().value(kRegResFilt);
    const uint8_t mode = sid.registers().value(kRegModeVol);
    // Printed raw, as a fraction of 2047 and in Hz. The Hz value comes from cutoffForRegister(),
    // which also sets the real filter, so it is the cutoff in use and not a second estimate.
    const uint32_t fc = cutoffRegister(sid);
    const SidModelProfile& profile = SidModelProfile::forModel(sid.model());
    out << "Filter:\n"
        << "  Model:          " << modelName(sid.model()) << "\n"
        << "  Cutoff raw:     $" << hex(fc, 4) << " (" << fc << "/2047)\n"
        << "  Cutoff norm:    " << fixed(fc / 2047.0, 3) << "\n"
        << "  Cutoff mapped:  " << fixed(cutoffForRegister(sid.model(), fc), 1) << " Hz\n"
        << "\n"
        << "  Profile:\n"
        << "    Filter drive:      " << fixed(profile.filterDrive, 3) << "\n"
        << "    Filter asymmetry:  " << fixed(profile.filterAsymmetry, 3) << "\n"
        << "    Resonance curve:   " << fixed(profile.resonanceExponent, 3) << "\n"
        << "    Cutoff range:      " << fixed(profile.cutoffMin, 1) << " - " << fixed(profile.cutoffMax, 1) << " Hz\n"
        << "\n"
        << "  RES/FILT=$" << hex(res, 2) << "\n"
        << "    Resonance:    $" << hex(res >> 4, 1) << " (" << (res >> 4) << "/15)\n"
        << "    Routing:      V1=" << yesNo(res & 1) << "  V2=" << yesNo(res & 2) << "  V3=" << yesNo(res & 4)
        << "  EXT=" << yesNo(res & 8) << "  bits=$" << hex(res & 0x0F, 1) << "\n"
        << "  MODE/VOL=$" << hex(mode, 2) << "\n"
        << "    Mode:         LP=" << yesNo(mode & 0x10) << "  BP=" << yesNo(mode & 0x20) << "  HP="
        << yesNo(mode & 0x40) << "\n"
        << "    Voice3 off:   " << yesNo(mode & 0x80) << "\n"
        << "    Volume:       $" << hex(mode & 0x0F, 1) << " (" << (mode & 0x0F) << "/15)\n";
}

// The order of the tests matters, as each one relies on those before it having failed. Past
// underruns keep the verdict from returning to OK: 3000 buffered samples give OK with no underruns
// but RECOVERED with one.
const char* healthVerdict(int64_t buffered, uint64_t underruns, uint64_t deficit) {
    if (buffered >= kHealthyCushion && underruns == 0) {
        return "  Status: OK - no underruns recorded; audio cushion is healthy.\n";
    }
    if (buffered > 0 && underruns == 0) {
        return "  Status: OK - no underruns recorded; audio cushion is present but small.\n";
    }
    // Both tests above failed, so if there were no underruns the queue must be empty.
    if (underruns == 0) return "  Status: NO CUSHION - no underruns yet, but queue is empty.\n";
    if (buffered >= kHealthyCushion) {
        return "  Status: RECOVERED - underruns occurred earlier, but cushion is now healthy.\n";
    }
    if (buffered > 0) return "  Status: LOW - underruns occurred, but audio is currently buffered.\n";
    // Only an empty queue with underruns gets this far, and the deficit tells the two cases apart:
    // 6000 samples is STARVING, 4999 is still NO CUSHION.
    if (deficit > kStarvingDeficit) {
        return "  Status: STARVING - SDL is consuming faster than SID is generating.\n";
    }
    return "  Status: NO CUSHION - queue is empty, but generation is close to real time.\n";
}

}  // namespace

std::string SIDReports::describeAudio(const SID& sid) {
    // Runs the banked cycles through the voices but pushes no samples, so the counters below are
    // not moved by asking for the report.
    sid.settle();
    const SampleRing& samples = sid.samples();
    // One read of each counter: the audio thread keeps moving them while the text is built.
    const uint64_t underrunCount = samples.underruns();
    // The counters are read one after another while the other thread may be running, so they can
    // differ by a few samples and need not add up exactly.
    const int32_t buffered = samples.bufferedSamples();
    const uint64_t generated = samples.samplesGenerated();
    const uint64_t consumed = samples.samplesConsumed();
    // The counters are unsigned, so the smaller is taken from the larger only after comparing
    // them. At most one of deficit and depth is nonzero: 1000 generated and 1200 consumed give a
    // deficit of 200 and a depth of 0.
    const uint64_t deficit = generated < consumed ? consumed - generated : 0;
    const uint64_t depth = consumed < generated ? generated - consumed : 0;
    // A rate of 0 means none is set; 44100 then stands in, so that the times below never divide by
    // zero.
    const double rate = sid.sampleRate() > 0.0 ? sid.sampleRate() : 44100.0;
    // Samples to milliseconds: 441 samples at 44100 Hz give 10.000. The parameter hides the ring
    // of the same name inside the lambda.
    const auto millis = [rate](double samples) { return fixed(samples / rate * 1000.0, 3); };

    std::ostringstream out;
    out << "SID Audio:\n"
        << "  Generated samples:   " << generated << "\n"
        << "  Consumed samples:    " << consumed << "\n"
        << "  Underruns:           " << underrunCount << "\n"
        << "  Buffered samples:    " << buffered << "\n"
        << "  Estimated depth:     " << depth << "\n"
        << "  Buffered time:       " << millis(buffered) << " ms\n"
        << "  Deficit time:        " << millis(static_cast<double>(deficit)) << " ms\n"
        << "  Surplus time:        " << millis(static_cast<double>(depth)) << " ms\n"
        << "  Last output sample:  " << fixed(samples.lastOutput(), 6) << "\n"
        << "\nHealth:\n"
        << healthVerdict(buffered, underrunCount, deficit);
    return out.str();
}

// Accepts voice1 to voice3, voices, filter and all. Any other word matches no branch and returns
// an empty string, with no error text.
std::string SIDReports::describeFilter(const SID& sid, const std::string& section) {
    sid.settle();
    std::ostringstream out;
    if (section == "voice1" || section == "voice2" || section == "voice3") {
        // The last character gives the index, so voice3 becomes '3' - '1' = 2. The exact
        // comparison above keeps it within 0 to 2.
        describeVoice(out, sid, section.back() - '1');
    } else if (section == "voices" || section == "all") {
        for (int i = 0; i < 3; ++i) describeVoice(out, sid, i);
        if (section == "all") describeFilterBlock(out, sid);
    } else if (section == "filter") {
        describeFilterBlock(out, sid);
    }
    return out.str();
}

std::string SIDReports::describeCutoffTable(const SID& sid) {
    sid.settle();
    std::ostringstream out;
    out << "SID Cutoff Table Preview:\n"
        << "  Model: " << modelName(sid.model()) << "\n\n"
        << "  Raw    Norm    Hz\n"
        << "  ----   -----   --------\n";
    // The column width applies only to the next item written, so it stands directly before the
    // frequency text, which is padded on the left with blanks to eight characters.
    const auto row = [&](uint32_t raw) {
        out << "  $" << hex(raw, 4) << "   " << fixed(raw / 2047.0, 3) << "   " << std::setw(8) << std::setfill(' ')
            << fixed(cutoffForRegister(sid.model(), raw), 1) << "\n";
    };
    // Gives eight rows from 0 to 1792, the last printed as $0700 and 0.875.
    for (uint32_t raw = 0; raw < 2048; raw += 256) row(raw);
    // The next step would be 2048, beyond the 11-bit range, so the top of the curve gets a row of
    // its own.
    row(2047);
    return out.str();
}
