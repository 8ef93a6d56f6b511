#pragma once

#include <cstdint>

// The constants that distinguish the two SID revisions: output stage gains and offsets, the DAC curve,
// the shaping of combined waveforms and the filter's range and input stage.
struct SidModelProfile {
    double directGain;
    double filterInputGain;
    double filterOutputGain;
    double volumeOffsetSlope;
    double outputOffset;
    double outputGain;
    double dacExponent;
    double dacOffset;
    double combinedGamma;
    double combinedGain;
    double noiseCombinedGamma;
    double noiseCombinedGain;
    double cutoffMin;
    double cutoffMax;
    double resonanceExponent;
    double filterDrive;
    double filterAsymmetry;

    // 1 selects the 8580; every other value the 6581.
    static const SidModelProfile& forModel(int32_t model) {
        static constexpr SidModelProfile mos6581{1.05, 1.15, 1.1, 0.06, 0.01, 1.2, 1.08, 0.015, 1.35, 0.82,
                                                 1.6,  0.55, 30.0, 11000.0, 1.15, 0.18, 0.06};
        static constexpr SidModelProfile mos8580{0.95, 0.9, 0.95, 0.015, 0.0, 1.0, 1.0, 0.0, 1.12, 0.92,
                                                 1.25, 0.75, 30.0, 14000.0, 1.45, 0.03, 0.0};
        return model == 1 ? mos8580 : mos6581;
    }
};
