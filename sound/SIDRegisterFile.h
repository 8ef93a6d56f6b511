#pragma once

#include <array>
#include <cstdint>

// The SID's write-only registers $D400-$D418 and its data bus. The chip keeps what was written but
// answers reads only from POTX/POTY/OSC3/ENV3; a read of any other register sees the last value that
// crossed the bus, held by the bus lines' charge until it leaks away (much later on the 8580).
class SIDRegisterFile {
public:
    static constexpr int kCount = 25;
    static constexpr int kVoiceStride = 7;
    static constexpr uint8_t kFcLow = 0x15;
    static constexpr uint8_t kFcHigh = 0x16;
    static constexpr uint8_t kResFilt = 0x17;
    static constexpr uint8_t kModeVol = 0x18;

    void store(uint8_t reg, uint8_t value) { registers_[reg] = value; }
    void load(const std::array<uint8_t, kCount>& bytes) { registers_ = bytes; }
    void clear() { registers_.fill(0); }
    const std::array<uint8_t, kCount>& bytes() const { return registers_; }
    uint8_t value(int index) const { return registers_[index]; }

    // The fields of voice 0-2 and of the filter, as the chip assembles them from the byte registers.
    uint16_t frequency(int voice) const;
    unsigned pulseWidth(int voice) const;
    uint8_t control(int voice) const { return registers_[voice * kVoiceStride + 4]; }
    uint8_t attackDecay(int voice) const { return registers_[voice * kVoiceStride + 5]; }
    uint8_t sustainRelease(int voice) const { return registers_[voice * kVoiceStride + 6]; }
    // The 11-bit cutoff: FC_HI's eight bits above FC_LO's low three.
    uint32_t cutoff() const;

    // A value crossed the data bus at the given cycle count.
    void drive(uint8_t value, uint64_t now, int32_t model) {
        busValue_ = value;
        busExpiry_ = now + busHoldCycles(model);
    }
    // What a write-only or unused register reads back at the given cycle count.
    uint8_t busValue(uint64_t now) const { return now < busExpiry_ ? busValue_ : 0; }
    // Cycles the value on the bus has left before it is lost.
    uint32_t busLeft(uint64_t now) const { return now < busExpiry_ ? static_cast<uint32_t>(busExpiry_ - now) : 0; }
    void restoreBus(uint8_t value, uint32_t left, uint64_t now);
    // Cycles a value stays on the chip's data bus per model.
    static uint32_t busHoldCycles(int32_t model);

private:
    std::array<uint8_t, kCount> registers_{};
    uint64_t busExpiry_ = 0;
    uint8_t busValue_ = 0;
};
