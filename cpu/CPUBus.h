#pragma once

#include <array>
#include <cstdint>

// A span of addresses whose writes take the call even on a fast page: someone who reads the bytes
// later than the processor writes them (the video chip, which draws a line from what it fetched
// during it) has to hear of a write before and after it lands. Empty while `size` is 0.
struct WriteWatch {
    uint16_t from = 0;
    uint16_t size = 0;
    bool covers(uint16_t address) const { return uint16_t(address - from) < size; }
};

// Per 256-byte page, the buffer bytes a processor access may take or change directly, without a call
// into the bus: null where the bus must see the access. The bus that fills them keeps them exact:
// whatever changes what a page means (banking, a watch) empties them before the next access, and
// the bus derives them again on its next call.
struct FastPageTables {
    std::array<const uint8_t*, 256> reads{};
    std::array<uint8_t*, 256> writes{};
    // Emptied since the bus last derived them.
    bool stale = true;
    // Set by the one who watches; invalidate leaves it, as it does not depend on the banking.
    WriteWatch writeWatch;

    void invalidate() {
        // Already empty: a run of register stores (a program loaded over the I/O area) empties them once.
        if (stale) return;
        reads.fill(nullptr);
        writes.fill(nullptr);
        stale = true;
    }
};

// The byte-wide address space one processor sees. The C64's memory map and each drive's memory
// implement it; the processor calls it for every bus cycle it makes, except where the bus's fast
// pages let it take the byte itself.
class CPUBus {
public:
    CPUBus() = default;
    virtual ~CPUBus() = default;
    // A copy starts without fast pages: they point into the original's buffers.
    CPUBus(const CPUBus&) {}
    CPUBus& operator=(const CPUBus&) { return *this; }

    virtual uint8_t read(uint16_t address) = 0;
    virtual void write(uint16_t address, uint8_t value) = 0;

    // The page a read of `address` may take its byte from directly, or null for the call. $0000 and
    // $0001 always take the call (the 6510's own port answers there), and so does every address
    // while the trace switch is on (the call makes the trace lines).
    // The table is looked at first, so a bus without fast pages (the drives) pays one load and a
    // branch before its call.
    const uint8_t* fastReadPage(uint16_t address) const {
        const uint8_t* page = fastPages->reads[address >> 8];
        return page != nullptr && address > 0x0001 && !*traceSwitch ? page : nullptr;
    }
    // A watched address takes the call as well.
    uint8_t* fastWritePage(uint16_t address) const {
        uint8_t* page = fastPages->writes[address >> 8];
        const bool direct = page != nullptr && address > 0x0001 && !*traceSwitch;
        return direct && !fastPages->writeWatch.covers(address) ? page : nullptr;
    }
    // What a direct access leaves on the data bus, as the call would have.
    void latchData(uint8_t value) { *dataBus = value; }

protected:
    static constexpr bool switchOff = false;
    static const FastPageTables noFastPages;

    const FastPageTables* fastPages = &noFastPages;
    const bool* traceSwitch = &switchOff;
    uint8_t* dataBus = &unusedDataBus;

private:
    uint8_t unusedDataBus = 0;
};

inline const FastPageTables CPUBus::noFastPages{};
