#pragma once

#include <array>
#include <cstdint>

// What each model's waveform selector puts out for every combination of triangle, sawtooth and pulse,
// indexed by the top twelve accumulator bits (bit 23 already folded with the ring source for the
// triangle). Pulse-only and noise are handled by the oscillator; entries for selections with pulse
// assume the pulse is high, the oscillator ANDs the live pulse level in. Built once per model and
// shared read-only by every chip.
class WaveformTables {
public:
    static constexpr int kEntries = 4096;
    using Table = std::array<uint16_t, kEntries>;

    static const WaveformTables& forModel(int32_t model);

    // waveform = control byte bits 4-6 (1 tri, 2 saw, 3 tri+saw, 4 pulse, 5-7 with pulse).
    const Table& table(unsigned waveform) const { return tables_[waveform & 7]; }

    // The selector's combination of the given raw triangle and sawtooth bits with the pulse held high.
    static uint16_t combine(int32_t model, unsigned waveform, uint16_t triangle, uint16_t sawtooth);

private:
    explicit WaveformTables(int32_t model);

    std::array<Table, 8> tables_{};
};
