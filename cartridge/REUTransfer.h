#pragma once

#include <cstdint>

class ExpansionPortBus;
class REU;

// The REU's DMA engine: where a running transfer's byte stands, and the bus cycles that move it.
// The unit's registers (addresses, length, command, status) stay with the REU; the engine steps
// them as the bytes go.
class REUTransfer {
public:
    // Where a swap's byte stands; swapC64 and swapReu hold what its read took.
    enum class SwapStep : uint8_t {
        Read,      // the byte's read is next
        Write,     // read done with BA high: the write is next
        ReadHeld,  // BA was low at the read: the read stays on the bus until BA returns
        ReadOnBa,  // the read waits for BA high: at the start, and when BA fell before the write;
                   // for a fetch, its first byte has not been counted yet
        ReadKept,  // the VIC took the bus from a held read; its value stands if BA is high on return
    };
    // Everything the engine keeps between cycles, saved and put back as one.
    struct Progress {
        SwapStep swapStep = SwapStep::Read;
        // A verify met a difference before the block's end; the transfer stops after one more cycle.
        bool verifyStopPending = false;
        uint8_t swapC64 = 0;
        uint8_t swapReu = 0;
        // The latch between the unit's RAM and the data bus: what an address without RAM answers.
        uint8_t dataLatch = 0xFF;
        // BA as the previous cycle of a transfer saw it.
        bool baWasHigh = true;
    };

    explicit REUTransfer(REU& unit) : reu(unit) {}

    // A transfer starts: its first byte waits for BA as the bus has it now.
    void start(bool baHigh);
    // One bus cycle of the running transfer (see REU::dmaCycle).
    void cycle(bool baHigh, bool aecHigh, bool baFellLate);
    // The transfer is over or dropped: the next one starts afresh.
    void stop();

    const Progress& progress() const { return now; }
    void setProgress(const Progress& saved) { now = saved; }
    uint8_t dataLatch() const { return now.dataLatch; }
    // The phase as one saved byte: 0 idle or a swap's read next, 1 a swap's write next, 2 a verify
    // stopping, 3 a swap's held read, 4 a swap's read waiting for BA, 5 a swap's kept read.
    uint8_t phaseCode() const;
    static SwapStep swapStepOf(uint8_t phase);

private:
    uint8_t readReuByte();
    void writeReuByte(uint8_t value);
    void swapCycle(ExpansionPortBus& c64, bool baHigh);
    // After each byte: step the addresses, count the length down to 1, end at the block's end or
    // at a verify difference.
    void byteDone(bool differs);

    REU& reu;
    Progress now;
};
