#include "sound/WaveformTables.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// When several waveforms are selected their output lines are shorted together. A line driven low
// by one source pulls its own bit low and, through the resistive selector, leaks onto its neighbours;
// the pull fades with distance. A bit stays high only if every selected source drives it high and the
// leak from nearby low lines stays under the threshold. A high pulse drives every line and so
// resists the leak. The 6581's selector leaks far more than the 8580's, which is why its combined
// waveforms come out thin.
struct SelectorModel {
    double spread;     // weight per bit of distance
    double threshold;  // leak a high bit survives
    double pulseHold;  // extra leak a high pulse lets a bit survive
};

constexpr SelectorModel k6581{0.55, 0.55, 1.15};
constexpr SelectorModel k8580{0.45, 1.25, 2.2};

uint16_t triangleBits(unsigned index) {
    const unsigned folded = (index & 0x800) ? (~index & 0x7FF) : (index & 0x7FF);
    return static_cast<uint16_t>(folded << 1);
}

}  // namespace

uint16_t WaveformTables::combine(int32_t model, unsigned waveform, uint16_t triangle, uint16_t sawtooth) {
    const bool tri = waveform & 1;
    const bool saw = waveform & 2;
    const bool pulse = waveform & 4;
    const int sources = tri + saw;
    if (sources == 0) {
        return pulse ? 0xFFF : 0;
    }
    if (sources == 1 && !pulse) {
        return tri ? triangle : sawtooth;
    }
    const SelectorModel& m = model == 1 ? k8580 : k6581;
    // The leak's weight per distance, the same pow() values every entry would compute (the tables are
    // built when the first SID is made, so this is start-up time).
    std::array<double, 12> weightAt{};
    for (int distance = 1; distance < 12; ++distance) weightAt[distance] = std::pow(m.spread, distance);
    const uint16_t allHigh = static_cast<uint16_t>((tri ? triangle : 0xFFF) & (saw ? sawtooth : 0xFFF));
    uint16_t out = 0;
    for (int bit = 0; bit < 12; ++bit) {
        if (!(allHigh >> bit & 1)) {
            continue;
        }
        double leak = 0.0;
        for (int j = 0; j < 12; ++j) {
            if (j == bit) {
                continue;
            }
            const double weight = weightAt[std::abs(j - bit)];
            if (tri && !(triangle >> j & 1)) {
                leak += weight;
            }
            if (saw && !(sawtooth >> j & 1)) {
                leak += weight;
            }
        }
        if (leak <= m.threshold + (pulse ? m.pulseHold : 0.0)) {
            out = static_cast<uint16_t>(out | 1u << bit);
        }
    }
    return out;
}

WaveformTables::WaveformTables(int32_t model) {
    for (unsigned waveform = 0; waveform < 8; ++waveform) {
        Table& t = tables_[waveform];
        for (unsigned index = 0; index < kEntries; ++index) {
            t[index] = combine(model, waveform, triangleBits(index), static_cast<uint16_t>(index));
        }
    }
}

const WaveformTables& WaveformTables::forModel(int32_t model) {
    static const WaveformTables mos6581(0);
    static const WaveformTables mos8580(1);
    return model == 1 ? mos8580 : mos6581;
}
