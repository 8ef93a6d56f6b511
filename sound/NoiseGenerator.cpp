#include "sound/NoiseGenerator.h"

#include <algorithm>

namespace {

// Cycles before a held register's next cell charges to one, first and then per further cell.
constexpr uint32_t kChargeFirst6581 = 50000;
constexpr uint32_t kChargeNext6581 = 15000;
constexpr uint32_t kChargeFirst8580 = 986000;
constexpr uint32_t kChargeNext8580 = 314300;
// Pulse with noise: the noise cells the weak pull can overwrite on the 8580; the 6581's pulse gives way
// entirely.
constexpr uint16_t kWeakWriteback8580 = 0xFC0;

}  // namespace

uint32_t NoiseGenerator::chargeCycles(int32_t model) {
    return model == 1 ? kChargeFirst8580 : kChargeFirst6581;
}

uint32_t NoiseGenerator::longestCharge() {
    return kChargeFirst8580;
}

// Measured on both models by releasing the test bit from one noise selection into another after the
// register was charged to all ones. The accumulator is zero under the test bit, so a selection with
// triangle or sawtooth drives every tapped cell low; a few switches settle at a level between.
uint16_t NoiseGenerator::releaseWriteback(int32_t model, unsigned from, unsigned to) {
    constexpr uint16_t kNone = 0xFFF;
    if (from <= 8 || to == 8) {
        return kNone;
    }
    if (model == 1) {
        if (from == 0xC) {
            // Noise with pulse holds the cells high; only some switches pull the lowest taps or all.
            return (to == 0x9 || to == 0xE) ? 0xFC0 : to == 0xF ? 0 : kNone;
        }
        return 0;
    }
    if (from == 0xC) {
        return kNone;
    }
    if (to == 0xC || (from == 0xD && to == 0xE)) {
        // Leaving a pulse selection into noise with pulse, the upper cells stay high.
        return (from & 4) ? 0xF80 : kNone;
    }
    // A swap between the triangle and the sawtooth side leaves the register alone.
    if (((from & 3) == 1 && (to & 3) == 2) || ((from & 3) == 2 && (to & 3) == 1)) {
        return kNone;
    }
    return 0;
}

uint32_t NoiseGenerator::writeBack(uint32_t r, uint16_t out) {
    // A cell once pulled to zero stays zero; a high output leaves the cell as it is.
    const uint32_t keep = ~kTapMask | (static_cast<uint32_t>(out & 0x800) << 9) |
                          (static_cast<uint32_t>(out & 0x400) << 8) | (static_cast<uint32_t>(out & 0x200) << 5) |
                          (static_cast<uint32_t>(out & 0x100) << 3) | (static_cast<uint32_t>(out & 0x080) << 2) |
                          (static_cast<uint32_t>(out & 0x040) >> 1) | (static_cast<uint32_t>(out & 0x020) >> 3) |
                          (static_cast<uint32_t>(out & 0x010) >> 4);
    return r & keep;
}

void NoiseGenerator::updateOutput() {
    const uint32_t r = register_;
    output_ = static_cast<uint16_t>(((r >> 9) & 0x800) | ((r >> 8) & 0x400) | ((r >> 5) & 0x200) |
                                    ((r >> 3) & 0x100) | ((r >> 2) & 0x080) | ((r << 1) & 0x040) |
                                    ((r << 3) & 0x020) | ((r << 4) & 0x010));
}

void NoiseGenerator::clockUnderTest() {
    if (chargeTtl_ != 0 && --chargeTtl_ == 0) {
        charge();
    }
    testOrReset_ = true;
}

void NoiseGenerator::charge() {
    register_ |= (register_ >> 1) | 0x400000;
    latch_ = register_;
    updateOutput();
    if (register_ != kReset) {
        chargeTtl_ = model_ == 1 ? kChargeNext8580 : kChargeNext6581;
    }
}

void NoiseGenerator::advancePipeline() {
    if (--pipeline_ == 1) {
        testOrReset_ = false;
        latch_ = register_;
    } else {
        // The latch took the selector's pull in phase one (pullCells); the cells written in phase two
        // are open to the weak pull as well.
        shiftPhaseTwo(0xFFF);
        if (weakWriteback_ != 0xFFF) {
            register_ = writeBack(register_, weakWriteback_);
            updateOutput();
        }
    }
}

void NoiseGenerator::shiftPhaseTwo(uint16_t writeback) {
    latch_ = writeBack(latch_, writeback);
    const uint32_t l = latch_;
    const uint32_t bit0 = (((l >> 22) | (testOrReset_ ? 1u : 0u)) ^ (l >> 17)) & 1;
    register_ = ((l << 1) | bit0) & kReset;
    updateOutput();
}

void NoiseGenerator::skip(uint64_t start, uint64_t step, uint64_t cycles) {
    const uint64_t end = start + cycles * step;
    // Each rise of bit 19 latches the register a cycle later and shifts it the cycle after that.
    constexpr uint64_t kHalf = 0x080000;
    constexpr uint64_t kPeriod = kHalf << 1;
    const uint64_t rises = (end + kHalf) / kPeriod - (start + kHalf) / kPeriod;
    if (rises == 0) {
        return;
    }
    const uint64_t lastBoundary = ((end + kHalf) / kPeriod) * kPeriod - kHalf;
    const uint64_t lastRise = (lastBoundary - start + step - 1) / step;
    const uint64_t unfinished = lastRise + 1 >= cycles ? 1 : 0;
    for (uint64_t i = rises - unfinished; i != 0; --i) {
        const uint32_t l = register_;
        latch_ = l;
        register_ = ((l << 1) | (((l >> 22) ^ (l >> 17)) & 1)) & kReset;
    }
    if (rises != unfinished) {
        testOrReset_ = false;
    }
    if (unfinished != 0) {
        if (lastRise == cycles) {
            pipeline_ = 2;
        } else {
            pipeline_ = 1;
            latch_ = register_;
            testOrReset_ = false;
        }
    }
    updateOutput();
}

void NoiseGenerator::skipUnderTest(uint64_t cycles) {
    testOrReset_ = true;
    while (chargeTtl_ != 0 && cycles >= chargeTtl_) {
        cycles -= chargeTtl_;
        chargeTtl_ = 0;
        charge();
    }
    if (chargeTtl_ != 0) {
        chargeTtl_ -= static_cast<uint32_t>(cycles);
    }
}

void NoiseGenerator::holdPhaseOne(bool combined, uint16_t selectorLevel) {
    pipeline_ = 0;
    if (combined) {
        register_ = writeBack(register_, selectorLevel);
        updateOutput();
    }
    latch_ = register_;
    testOrReset_ = true;
    chargeTtl_ = chargeCycles(model_);
}

void NoiseGenerator::reset() {
    pipeline_ = 0;
    latch_ = register_;
    testOrReset_ = true;
    shiftPhaseTwo(0xFFF);
    chargeTtl_ = 0;
}

void NoiseGenerator::powerOn() {
    register_ = kReset;
    latch_ = kReset;
}

void NoiseGenerator::pullCells(uint16_t driven) {
    if (pipeline_ != 1) {
        register_ = writeBack(register_, driven);
        output_ &= driven;
    } else {
        latch_ = writeBack(latch_, driven & weakWriteback_);
    }
}

void NoiseGenerator::selectWaveform(unsigned waveform) {
    weakWriteback_ = 0xFFF;
    if ((waveform & 0xC) == 0xC) {
        weakWriteback_ = model_ == 1 ? kWeakWriteback8580 : 0;
    }
}

void NoiseGenerator::setRegister(uint32_t r) {
    register_ = r & kReset;
    latch_ = register_;
    updateOutput();
}

void NoiseGenerator::restore(uint32_t reg, uint32_t latch, uint32_t chargeTtl, uint16_t output, uint8_t pipeline,
                             bool testOrReset) {
    register_ = reg;
    latch_ = latch;
    chargeTtl_ = chargeTtl;
    output_ = output;
    pipeline_ = pipeline;
    testOrReset_ = testOrReset;
}
