#pragma once

#include <cstdint>

// One of the CIA's two interval timers: the 16-bit counter, its latch, the control register that
// starts it and picks its input, the count and force-load pipeline, and the PB6/PB7 output it
// drives. Timer A and timer B are two of these; what differs (B may count A's underflows, an ICR
// read costs B's flag) stays with the chip that wires them.
//
// Pipeline: bit k of `counts` is a count scheduled for cycle n+k (bit 0 is the current cycle's,
// already applied); bit k of `loads` a force load for cycle n+k.
class CIATimer {
public:
    // Control register bits (CRA/CRB) the timer itself uses.
    static constexpr uint8_t kStart = 0x01;
    static constexpr uint8_t kOutputOnPort = 0x02;
    static constexpr uint8_t kToggleOutput = 0x04;
    static constexpr uint8_t kOneShot = 0x08;
    static constexpr uint8_t kForceLoad = 0x10;
    static constexpr uint8_t kStoredBits = 0xEF;  // bit 4 is a strobe and never stored
    // The control bits that, read as just kStart, make timer A (`kCountsClockA`) or timer B
    // (`kCountsClockB`) count the processor clock: started, input select 0.
    static constexpr uint8_t kCountsClockA = 0x21;
    static constexpr uint8_t kCountsClockB = 0x61;

    // Power-on and reset: latch and counter all ones, stopped, nothing in the pipeline.
    void reset();

    // The pulse and reload of the last cycle end.
    void beginCycle() {
        pulse = false;
        reloaded = false;
    }
    // Moves the pipeline on by one cycle, a started timer counting the clock (`clockSelect` as
    // above) scheduling a count three cycles on; answers whether the counter underflowed. Inline
    // because it runs for every machine cycle; a timer that counts without reaching zero is a few
    // bit tests and a decrement. (The new pipeline is tested from a local: reading it back together
    // with its neighbour right after the byte store would stall the load.)
    bool cycle(uint8_t clockSelect, bool oneShot) {
        const uint8_t pipe = static_cast<uint8_t>((counts | ((control & clockSelect) == kStart ? 0x08 : 0)) >> 1);
        counts = pipe;
        const uint16_t value = counter;
        if (pipe == 0x07 && loads == 0 && value > 1) {
            counter = static_cast<uint16_t>(value - 1);  // counting steadily, no underflow this cycle
            return false;
        }
        if ((pipe | loads) == 0) return false;
        return step(oneShot);
    }
    // A count from outside the clock (a CNT edge, the other timer's underflow), seen when the
    // pipeline has moved on once.
    void scheduleCount() { counts |= 0x08; }

    // The PB6/PB7 level: the toggle flip-flop or the one-cycle underflow pulse.
    bool output() const { return (control & kToggleOutput) ? toggle : pulse; }

    // --- registers ---
    uint8_t readLow();
    uint8_t readHigh();
    // In the cycle of a reload the new latch is what the counter takes; a high-byte write also
    // loads a stopped counter two cycles on.
    void writeLatchLow(uint8_t value);
    void writeLatchHigh(uint8_t value);
    // A START edge sets the toggle flip-flop; the load strobe acts two cycles on.
    void writeControl(uint8_t value);

    // --- quiet spans (cycles that only count) ---
    // Whether nothing but the steady count is under way: no load pending, no pulse or reload of
    // this cycle.
    bool settled() const { return loads == 0 && !pulse && !reloaded; }
    // Whether the timer's coming cycles are quiet (stopped with an empty pipeline, or counting
    // the clock every cycle); shortens `span` to the cycles before its counter reaches 1 and sets
    // the step each quiet cycle takes off the counter. (Inline: the chip asks after every full
    // cycle.)
    bool limitQuietSpan(uint8_t clockSelect, uint32_t& span) {
        const bool running = (control & clockSelect) == kStart;
        if (counts == 0 && !running) {
            quietStep = 0;
            return true;
        }
        if (counts == 0x07 && running && counter > 1) {
            quietStep = 1;
            if (counter - 1u < span) span = counter - 1u;
            return true;
        }
        return false;
    }
    void countQuietly(uint32_t cycles) { counter = static_cast<uint16_t>(counter - quietStep * cycles); }
    void quietCycle() { counter = static_cast<uint16_t>(counter - quietStep); }

    // --- state (public for the chip's reports, saves and tests) ---
    uint16_t counter = 0;
    uint16_t latch = 0;
    // The counter at the last low-byte read, for the monitor (the high byte reads the live counter).
    uint16_t snapshot = 0;
    bool snapshotValid = false;
    uint8_t control = 0;
    uint8_t counts = 0;
    uint8_t loads = 0;
    bool toggle = false;
    bool pulse = false;
    // The counter was reloaded in this cycle: a latch write of the same cycle feeds that reload.
    bool reloaded = false;
    uint16_t quietStep = 0;

private:
    // Count, then underflow, then a force load; true on an underflow.
    bool step(bool oneShot);
};
