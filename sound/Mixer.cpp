/*
 * Sums the three voices into a filtered and a direct path, scales both by the model's gains, then
 * applies volume, offset, saturation and a DC block. The DC block remembers its last input and
 * output, so mix() has to run once per output sample, in order.
 */
#include "sound/Mixer.h"

#include <algorithm>
#include <cmath>

#include "sound/Filter.h"
#include "sound/SidModelProfile.h"
#include "sound/Voices.h"

double Mixer::mix(Voices& voices, Filter& filter, uint8_t res, uint8_t mode, int32_t model) {
    const SidModelProfile& p = SidModelProfile::forModel(model);
    filter.setModeBits((mode >> 4) & 7);

    double filtered = 0.0;
    double direct = 0.0;
    bool anyRouted = false;
    for (int i = 0; i < 3; ++i) {
        Voice& voice = voices[i];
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
        // The filter advances even when no mode bit is set, but stands still while no voice is
        // routed to it.
        f = filter.process(std::clamp(filtered, -1.0, 1.0) * p.filterInputGain);
        f = (mode & 0x70) ? f * p.filterOutputGain : 0.0;
    }

    const double vol = mode & 0x0F;
    double g = (vol / 15.0 * (f + direct) + (vol - 7.5) / 7.5 * p.volumeOffsetSlope + p.outputOffset) *
               p.outputGain;
    g = std::clamp(g, -1.5, 1.5);
    // Soft saturation: the clamped maximum of 1.5 comes out as 0.6.
    g = g / (std::fabs(g) + 1.0);

    // A constant g cancels against dcInput_, so the output decays by 0.03% per sample.
    const double y = (dcOutput_ + g - dcInput_) * 0.9997;
    dcInput_ = g;
    dcOutput_ = y;
    return y;
}

void Mixer::reset() {
    dcInput_ = 0.0;
    dcOutput_ = 0.0;
}

void Mixer::restore(double dcInput, double dcOutput) {
    dcInput_ = dcInput;
    dcOutput_ = dcOutput;
}
