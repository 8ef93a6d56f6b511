#include "board/FastPageMap.h"

#include <vector>

#include "board/BusObserver.h"
#include "board/MemoryLinks.h"
#include "board/MemoryStorage.h"

void FastPageMap::derive(const MemoryLinks& links, MemoryStorage& storage, bool offBus, bool slow) {
    tables->reads.fill(nullptr);
    tables->writes.fill(nullptr);
    tables->stale = false;
    derivedOffBus = offBus;
    // Whoever can change a page's meaning without an access through the map learns where to say so.
    if (links.pla != nullptr && links.pla->fastPages != tables) links.pla->fastPages = tables;
    if (links.monitor != nullptr && links.monitor->fastPages != tables) links.monitor->fastPages = tables;
    // A cartridge's lines, windows, RAM switches and claims change with its mapper's state: all slow.
    if (links.pla == nullptr || slow || links.pla->cartridgeAttached) return;
    const uint8_t mode = static_cast<uint8_t>(0x18 | (links.pla->latch & 0x07));
    for (unsigned base = 0; base < 0x10000; base += 0x1000) {
        mapRegion(links, storage, PLA::regionIn(mode, static_cast<uint16_t>(base)), static_cast<uint16_t>(base));
    }
}

void FastPageMap::mapRegion(const MemoryLinks& links, MemoryStorage& storage, PlaRegion region,
                            uint16_t base) {
    const std::vector<uint8_t>* buffer = nullptr;
    switch (region) {
        case PlaRegion::Ram: buffer = &storage.ram; break;
        case PlaRegion::KernalRom: buffer = &storage.kernalRom; break;
        case PlaRegion::BasicRom: buffer = &storage.basicRom; break;
        case PlaRegion::CharRom: buffer = &storage.charRom; break;
        default: return;  // I/O and unmapped answer through the call
    }
    uint8_t* ram = storage.ram.data();
    const uint16_t offset = PLA::offsetFor(region, base);
    for (unsigned page = 0; page < 16; ++page) {
        const uint16_t address = static_cast<uint16_t>(base + page * 0x100);
        const size_t at = offset + page * 0x100u;
        const uint8_t index = static_cast<uint8_t>(address >> 8);
        const bool readWatched = links.monitor != nullptr && links.monitor->readWatchedPage(index);
        const bool writeWatched = links.monitor != nullptr && links.monitor->writeWatchedPage(index);
        if (!readWatched && at + 0x100 <= buffer->size()) tables->reads[index] = buffer->data() + at;
        // Under a ROM the write lands in the RAM beneath. $FF00 may start an armed REU's transfer.
        const bool reuTrigger = index == 0xFF && links.reu != nullptr;
        if (!writeWatched && !reuTrigger && !derivedOffBus) tables->writes[index] = ram + address;
    }
}
