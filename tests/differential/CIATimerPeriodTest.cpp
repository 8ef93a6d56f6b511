// The CIA pair's interval timers in both programs, as a table of (chip, timer, mode, latch) and the
// cycles at which the timer runs out. Both count as the 6526 does: a latch L runs out every L + 1
// cycles (a latch of 0 every cycle), a one-shot once; timer B counting timer A's underflows runs out
// at every (L + 1)th of them, a timer counting CNT at every (L + 1)th edge. Where the two designs
// differ is when a write or an event takes effect: the current chips load and start two cycles after
// the control write and count a CNT edge or a timer-A underflow in the cycle after it, as the 6526
// does; the early chips act at once (docs/early.md). Each row allows for that and nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/CIA1.h"
#include "board/CIA2.h"

namespace {

#ifdef BRINVALE_EARLY
constexpr int kWriteDelay = 0;
constexpr int kEventDelay = 0;

template <class Chip>
uint8_t takeTimerFlags(Chip& chip) {
    const uint8_t flags = chip.icr.flags & 0x03;
    chip.icr.flags &= static_cast<uint8_t>(~0x03);
    return flags;
}
#else
constexpr int kWriteDelay = 2;
constexpr int kEventDelay = 1;

// Taken without an ICR read, whose timing near an underflow would itself change what is seen.
template <class Chip>
uint8_t takeTimerFlags(Chip& chip) {
    const uint8_t flags = chip.interruptFlags() & 0x03;
    if (flags != 0) chip.clearInterrupt(flags);
    return flags;
}
#endif

enum class Mode {
    Continuous,    // counts cycles, started with a force load
    OneShot,       // the same, one-shot
    Reloaded,      // counting cycles on another latch, then force-loaded with this one while it runs
    TimerA,        // timer B counting timer A's underflows (timer A on a latch of 2)
    CntEdges,      // counting CNT edges, one every 3 cycles
};

struct Row {
    bool cia2;
    unsigned timer;  // 0 = A, 1 = B
    Mode mode;
    uint16_t latch;
};

constexpr int kEdgeEvery = 3;
constexpr uint16_t kTimerALatch = 2;

std::string describe(const Row& row) {
    static const char* const modes[] = {"continuous", "one-shot", "reloaded", "timer A", "CNT edges"};
    return std::string(row.cia2 ? "CIA2" : "CIA1") + (row.timer == 0 ? " A " : " B ") + modes[int(row.mode)] +
           " latch " + std::to_string(row.latch);
}

// The cycles, counted from the writes that set the row up, at which the timer's flag appears,
// ticking the chip one cycle at a time for `cycles`.
template <class Chip>
std::vector<int> underflows(const Row& row, int cycles) {
    Chip chip;
    chip.reset();
    chip.setVideoMode(VideoMode::PAL);
    const uint16_t base = row.cia2 ? 0xDD00 : 0xDC00;
    auto write = [&](unsigned reg, uint8_t value) { chip.writeRegister(uint16_t(base + reg), value); };
    const unsigned latchLow = row.timer == 0 ? 4 : 6;
    const unsigned control = row.timer == 0 ? 14 : 15;
    auto setLatch = [&](uint16_t latch) {
        write(latchLow, uint8_t(latch));
        write(latchLow + 1, uint8_t(latch >> 8));
    };
    const uint8_t flag = row.timer == 0 ? 0x01 : 0x02;
    int reloadAt = 0;
    switch (row.mode) {
    case Mode::Continuous: setLatch(row.latch); write(control, 0x11); break;
    case Mode::OneShot: setLatch(row.latch); write(control, 0x19); break;
    case Mode::Reloaded:
        setLatch(1000);
        write(control, 0x11);
        reloadAt = 50;
        break;
    case Mode::TimerA:
        setLatch(row.latch);
        write(4, kTimerALatch);
        write(5, 0);
        write(15, 0x51);
        write(14, 0x11);
        break;
    case Mode::CntEdges:
        setLatch(row.latch);
        write(control, 0x31);
        break;
    }
    std::vector<int> seen;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        if (row.mode == Mode::CntEdges && cycle % kEdgeEvery == 0) {
            chip.setCNT(false);
            chip.setCNT(true);
        }
        chip.tick(1);
        const bool ranOut = (takeTimerFlags(chip) & flag) != 0;
        if (cycle == reloadAt) {
            setLatch(row.latch);
            write(control, 0x11);
        }
        if (ranOut) seen.push_back(cycle);
    }
    return seen;
}

// What the 6526 does for the row, in the current chip's timing or the early chip's: `count`
// underflows (one for a one-shot).
std::vector<int> expected(const Row& row, int count) {
    const int period = row.latch + 1;
    std::vector<int> cycles;
    for (int n = 1; n <= (row.mode == Mode::OneShot ? 1 : count); ++n) {
        switch (row.mode) {
        case Mode::Continuous:
        case Mode::OneShot: cycles.push_back(kWriteDelay + n * period); break;
        case Mode::Reloaded: cycles.push_back(50 + kWriteDelay + n * period); break;
        case Mode::TimerA: cycles.push_back(kWriteDelay + n * period * (kTimerALatch + 1) + kEventDelay); break;
        case Mode::CntEdges: cycles.push_back(kEdgeEvery * n * period + kEventDelay); break;
        }
    }
    return cycles;
}

int cyclesFor(const std::vector<int>& expectedCycles, const Row& row) {
    const int period = row.latch + 1;
    const int unit = row.mode == Mode::TimerA ? kTimerALatch + 1 : row.mode == Mode::CntEdges ? kEdgeEvery : 1;
    return expectedCycles.back() + period * unit - 1;
}

TEST(CIATimerPeriods, EveryTimerOfBothChipsRunsOutEveryLatchPlusOneCounts) {
    std::vector<Row> rows;
    for (const bool cia2 : {false, true}) {
        for (const unsigned timer : {0u, 1u}) {
            for (const uint16_t latch : {0, 1, 2, 3, 4, 7, 0x100, 0xFFFF}) {
                for (const Mode mode : {Mode::Continuous, Mode::OneShot, Mode::Reloaded, Mode::TimerA, Mode::CntEdges}) {
                    if (mode == Mode::TimerA && timer == 0) continue;
                    // The early CIA2's timer A never counts CNT (docs/early.md); the chips agree on the rest.
                    if (mode == Mode::CntEdges && timer == 0 && cia2) continue;
                    if ((mode == Mode::TimerA || mode == Mode::CntEdges) && latch > 0x100) continue;
                    rows.push_back({cia2, timer, mode, latch});
                }
            }
        }
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(describe(row));
        const std::vector<int> want = expected(row, 3);
        const int cycles = cyclesFor(want, row);
        const std::vector<int> seen = row.cia2 ? underflows<CIA2>(row, cycles) : underflows<CIA1>(row, cycles);
        EXPECT_EQ(seen, want);
    }
}

// Read in every cycle of a period, a timer counting cycles shows its latch twice and never 0: the
// cycle it runs out in is reloaded, and the next keeps the latch. (The 6526 dump in the test data's
// CIA/timerbasics/timer.prg reads a latch of 12 as 0a 09 ... 01 0c 0c 0b.) Counting events, it
// stands at 0 from the Lth to the (L + 1)th.
TEST(CIATimerPeriods, CounterReadsThroughAPeriod) {
    struct Case {
        bool cia2;
        unsigned timer;
        uint16_t latch;
    };
    for (const Case c : {Case{false, 0, 12}, Case{false, 1, 3}, Case{true, 0, 3}, Case{true, 1, 1}, Case{false, 0, 0}}) {
        SCOPED_TRACE(std::string(c.cia2 ? "CIA2" : "CIA1") + (c.timer == 0 ? " A " : " B ") + std::to_string(c.latch));
        auto readPeriod = [&](auto& chip) {
            chip.reset();
            const uint16_t base = c.cia2 ? 0xDD00 : 0xDC00;
            const unsigned low = c.timer == 0 ? 4 : 6;
            chip.writeRegister(uint16_t(base + low), uint8_t(c.latch));
            chip.writeRegister(uint16_t(base + low + 1), uint8_t(c.latch >> 8));
            chip.writeRegister(uint16_t(base + 14 + c.timer), 0x11);
            const uint8_t flag = c.timer == 0 ? 0x01 : 0x02;
            for (int guard = 0; guard < 100 && (takeTimerFlags(chip) & flag) == 0; ++guard) chip.tick(1);
            std::vector<int> reads;
            for (int cycle = 0; cycle <= c.latch; ++cycle) {
                reads.push_back(chip.readRegister(uint16_t(base + low)) | chip.readRegister(uint16_t(base + low + 1)) << 8);
                chip.tick(1);
            }
            return reads;
        };
        std::vector<int> want{c.latch};
        for (int value = c.latch; value >= 1; --value) want.push_back(value);
        want.resize(size_t(c.latch) + 1);
        if (c.cia2) {
            CIA2 chip;
            EXPECT_EQ(readPeriod(chip), want);
        } else {
            CIA1 chip;
            EXPECT_EQ(readPeriod(chip), want);
        }
    }
}

}  // namespace
