#pragma once

#include <cstdint>

// A voice's noise source: the 23-bit shift register with its latch, clocked in two phases two cycles
// after accumulator bit 19 rises: phase one latches the register, phase two shifts the latch in with
// bit 22 XOR bit 17. While the test bit (or the reset line) is set, phase one repeats every cycle and
// the register's bits slowly charge to one; releasing it runs phase two. Eight of the cells are tapped
// for the 12-bit output, and a combined selection that drives an output line low clears its cell.
class NoiseGenerator {
public:
    static constexpr uint32_t kReset = 0x7FFFFF;
    // The register bits the output taps, lowest first; output bit 4 + i comes from the i-th tap.
    static constexpr uint32_t kTapMask = 0x144A25;

    // One cycle of a running accumulator; `clockBitRose` when its bit 19 rose in this cycle.
    void clock(bool clockBitRose) {
        if (clockBitRose) {
            pipeline_ = 2;
        } else if (pipeline_ != 0) {
            advancePipeline();
        }
    }
    // One cycle under the test bit: phase one holds and the cells charge.
    void clockUnderTest();
    // Whole cycles of an accumulator from `start` stepping by `step`: every rise of bit 19 in them shifts.
    void skip(uint64_t start, uint64_t step, uint64_t cycles);
    void skipUnderTest(uint64_t cycles);

    // The test bit sets: phase one starts with the new selection's level on the cells (a combination
    // with noise pulls the tapped cells low as it latches them; they charge back up only slowly).
    void holdPhaseOne(bool combined, uint16_t selectorLevel);
    // Phase two after the test bit or the reset line, with the level the selector writes into the latch.
    void shiftPhaseTwo(uint16_t writeback);
    // The reset line holds phase one like the test bit; its release completes the shift.
    void reset();
    void powerOn();
    // A combined selection drives the lines: the cells follow them, or, in shift phase one, the
    // latch takes the pull as it reads them.
    void pullCells(uint16_t driven);
    // Pulse with noise: the cells a clocked shift holds open to the pulse line's weak pull.
    void selectWaveform(unsigned waveform);
    void setModel(int32_t model) { model_ = model == 1 ? 1 : 0; }
    void setRegister(uint32_t r);
    // Used by state loading, after the values were checked.
    void restore(uint32_t reg, uint32_t latch, uint32_t chargeTtl, uint16_t output, uint8_t pipeline,
                 bool testOrReset);

    // Cycles the register charges under the test bit before its next bit rises to one.
    static uint32_t chargeCycles(int32_t model);
    // The longest wait a charge can have (for checking loaded states).
    static uint32_t longestCharge();
    // The selector level written into the latched register when shift phase two runs while the
    // selection changes from one waveform set to another (the combined outputs short the register's
    // cells); $FFF writes nothing.
    static uint16_t releaseWriteback(int32_t model, unsigned fromWaveform, unsigned toWaveform);
    // The register after the selector output's zero bits were written into its tapped cells.
    static uint32_t writeBack(uint32_t reg, uint16_t output);

    uint32_t value() const { return register_; }
    uint32_t latch() const { return latch_; }
    uint16_t output() const { return output_; }
    uint8_t byte() const { return static_cast<uint8_t>(output_ >> 4); }
    uint8_t pipeline() const { return pipeline_; }
    uint32_t chargeTtl() const { return chargeTtl_; }
    bool testOrReset() const { return testOrReset_; }

private:
    void advancePipeline();
    void charge();
    void updateOutput();

    uint32_t register_ = kReset;
    uint32_t latch_ = kReset;
    uint32_t chargeTtl_ = 0;
    uint16_t output_ = 0xFFF;
    uint16_t weakWriteback_ = 0xFFF;
    int32_t model_ = 0;
    uint8_t pipeline_ = 0;
    bool testOrReset_ = false;
};
