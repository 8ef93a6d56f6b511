#pragma once

#include <cstddef>
#include <cstdint>

#include "cpu/CPUBus.h"

// The address space of a drive's processor: the processor's bus, plus the step that advances the
// chips of the map and then recomputes the drive processor's interrupt input.
class DriveMemoryBase : public CPUBus {
public:
    ~DriveMemoryBase() override = default;
    virtual void tick(int cycles) { (void)cycles; }

protected:
    // A map whose RAM and ROM pages never change meaning lists them here once, and the processor
    // takes those bytes without a call; the chip pages stay null and reach the map. Nothing watches
    // a drive's bus, so the pages need no invalidation.
    void useFastPages() {
        pageTable.stale = false;
        fastPages = &pageTable;
    }
    // Pages from `firstPage` on, `pageCount` of them, read `bytes` (and write them where `writable`),
    // the `size` bytes repeating over the range.
    void mapFastPages(size_t firstPage, size_t pageCount, uint8_t* bytes, size_t size, bool writable) {
        for (size_t i = 0; i < pageCount; ++i) {
            uint8_t* page = bytes + ((i << 8) % size);
            pageTable.reads[firstPage + i] = page;
            if (writable) pageTable.writes[firstPage + i] = page;
        }
        useFastPages();
    }
    // The map's own latch of the last byte on its data bus, which a direct access leaves there too.
    void latchDataIn(uint8_t* latch) { dataBus = latch; }
    FastPageTables pageTable;
};
