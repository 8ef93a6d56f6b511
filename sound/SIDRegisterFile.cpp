/*
 * Assembles the voice and filter fields from the stored bytes, and turns a bus hold time into an
 * absolute expiry cycle.
 */
#include "sound/SIDRegisterFile.h"

uint16_t SIDRegisterFile::frequency(int voice) const {
    const int base = voice * kVoiceStride;
    return static_cast<uint16_t>(registers_[base + 1] << 8 | registers_[base]);
}

unsigned SIDRegisterFile::pulseWidth(int voice) const {
    const int base = voice * kVoiceStride;
    // Only the high byte's low nibble counts: $F8 above $00 gives $800.
    return (registers_[base + 3] & 0x0F) << 8 | registers_[base + 2];
}

uint32_t SIDRegisterFile::cutoff() const {
    return static_cast<uint32_t>(registers_[kFcHigh]) << 3 | (registers_[kFcLow] & 7);
}

void SIDRegisterFile::restoreBus(uint8_t value, uint32_t left, uint64_t now) {
    busValue_ = value;
    busExpiry_ = now + left;
}

uint32_t SIDRegisterFile::busHoldCycles(int32_t model) {
    return model == 1 ? 0xA2000 : 0x1D00;
}
