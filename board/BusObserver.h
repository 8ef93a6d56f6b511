#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "cpu/CPUBus.h"

// Who watches the processor's accesses for a watchpoint hit. The board owns it because Memory asks
// it on every processor access; the machine-language monitor implements it. The address bit maps
// live here so the test of an unwatched address is one inline bit test: the hit checks behind it
// run only for a watched address.
class BusObserver {
public:
    BusObserver() = default;
    BusObserver(const BusObserver&) = delete;
    BusObserver& operator=(const BusObserver&) = delete;

    bool checkReadWatch(uint16_t address, uint8_t value) {
        return testBit(readWatchBits, address) && readWatchHit(address, value);
    }
    bool checkWriteWatch(uint16_t address, uint8_t value) {
        return testBit(writeWatchBits, address) && writeWatchHit(address, value);
    }
    // A watched access hit: stop the machine.
    virtual void requestBreak() = 0;

    // Whether any address of a 256-byte page is watched: the memory map keeps such pages off its
    // fast pages, and is told through `fastPages` when a watch is set.
    bool readWatchedPage(uint8_t page) const { return pageHasBit(readWatchBits, page); }
    bool writeWatchedPage(uint8_t page) const { return pageHasBit(writeWatchBits, page); }
    std::shared_ptr<FastPageTables> fastPages;

protected:
    virtual ~BusObserver() = default;

    using AddressBits = std::array<uint64_t, 1024>;
    static bool testBit(const AddressBits& bits, uint16_t address) {
        return (bits[address >> 6] >> (address & 63) & 1u) != 0;
    }
    void setBit(AddressBits& bits, uint16_t address, bool on) {
        const uint64_t mask = uint64_t(1) << (address & 63);
        bits[address >> 6] = on ? bits[address >> 6] | mask : bits[address >> 6] & ~mask;
        if (fastPages) fastPages->invalidate();
    }
    static bool pageHasBit(const AddressBits& bits, uint8_t page) {
        const size_t first = size_t{page} * 4;
        return (bits[first] | bits[first + 1] | bits[first + 2] | bits[first + 3]) != 0;
    }

    // Asked only for an address whose bit is set.
    virtual bool readWatchHit(uint16_t address, uint8_t value) = 0;
    virtual bool writeWatchHit(uint16_t address, uint8_t value) = 0;

    AddressBits writeWatchBits{};
    AddressBits readWatchBits{};
};
