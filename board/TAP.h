#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/TapeImage.h"

// One decoded tape pulse: the machine cycles from one falling edge of the read line to the next.
struct TapePulse {
    uint32_t cycles = 0;
    bool isGap = false;  // longer than a second of silence: its end shows no edge
};

// A raw tape recording ("C64-TAPE-RAW" / "C16-TAPE-RAW", versions 0 to 2). Loading converts every
// stored value to machine cycles of the running video standard, so playback only counts down.
class TAP : public TapeImage {
public:
    static constexpr size_t kHeaderSize = 20;
    static constexpr uint32_t kGapCycles = 1000000;
    // The cycles the read line stays low at each edge.
    static constexpr uint8_t kLowPulseCycles = 1;

    bool load(const std::string& path, VideoMode videoStandard) override;
    // The same as load, from a file's bytes already in memory.
    bool loadBytes(std::span<const uint8_t> bytes, VideoMode videoStandard);
    void rewind() override;
    void tick() override;
    uint8_t level() const override { return level_; }
    uint8_t version() const override { return header_[12]; }
    uint64_t pulseIndex() const override { return pulseIndex_; }
    uint64_t pulseCount() const override { return pulses_.size(); }
    uint32_t pulseLength(uint64_t n) const override;
    uint32_t remainingCycles() const override { return remainingCycles_; }
    uint64_t playedCycles() const override;
    uint64_t lengthCycles() const override { return lengthCycles_; }
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool readFile(const std::string& path, std::vector<uint8_t>& bytes) override;
    bool validateHeader() override;

    const std::vector<TapePulse>& pulses() const { return pulses_; }
    uint8_t lowPulseCycles() const { return lowPulseCycles_; }

private:
    // What decoding met besides pulses: values of no length, and bytes of a long value the data
    // ends inside.
    struct DecodeOutcome {
        uint64_t zeroValues = 0;
        size_t trailingBytes = 0;
    };

    // Checks and decodes fileImage_, the whole file.
    bool parseImage(VideoMode videoStandard);
    DecodeOutcome decodePulses(VideoMode videoStandard);
    // Why a tape without a single pulse is refused: what its data held instead.
    std::string noPulsesReason(const DecodeOutcome& decoded) const;
    // Reads one stored value at `pos` (advancing it); false when the data ends or is truncated
    // (`trailingBytes` then counts the bytes of the long value cut short).
    bool readValue(size_t& pos, uint64_t& value, size_t& trailingBytes) const;
    void addPulse(uint64_t value, uint64_t machineClock, uint64_t tapeClock);
    // The pulses before the current one, summed again after a jump (rewind, a loaded state).
    void countPlayedPulses();

    std::vector<uint8_t> fileImage_;
    std::array<uint8_t, 16> header_{};
    uint32_t dataSize_ = 0;
    uint8_t lowPulseCycles_ = kLowPulseCycles;
    uint8_t lowCountdown_ = 0;
    std::vector<TapePulse> pulses_;
    uint64_t pulseIndex_ = 0;
    uint32_t remainingCycles_ = 0;
    uint8_t level_ = 1;
    // Derived from the pulses and pulseIndex_, never saved: the cycles of every pulse and of those
    // before the current one.
    uint64_t lengthCycles_ = 0;
    uint64_t cyclesBeforePulse_ = 0;
};
