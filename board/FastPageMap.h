#pragma once

#include <cstdint>
#include <memory>

#include "board/PLA.h"
#include "cpu/CPUBus.h"

class MemoryStorage;
struct MemoryLinks;

// The processor's fast pages (see CPUBus): RAM and the three ROMs as the PLA maps them for the
// port's banking, while no cartridge is plugged in. Everything else keeps the call, so do pages
// with a watch, page $FF's writes while an REU could wait for $FF00, and every write while the REU
// holds the bus. The tables are shared with the PLA and the bus observer, which empty them when the
// banking or a watch changes; the map derives them again after its next decoded access.
class FastPageMap {
public:
    FastPageMap() : tables(std::make_shared<FastPageTables>()) {}

    // Emptied, or the REU took or gave back the bus since they were derived.
    bool stale(bool offBus) const { return tables->stale || derivedOffBus != offBus; }
    void invalidate() { tables->invalidate(); }
    // Derives the pages for the PLA's latch. `slow`: a cartridge is plugged in or a freezer counts
    // write cycles, so every access keeps the call.
    void derive(const MemoryLinks& links, MemoryStorage& storage, bool offBus, bool slow);

    std::shared_ptr<FastPageTables> tables;

private:
    void mapRegion(const MemoryLinks& links, MemoryStorage& storage, PlaRegion region, uint16_t base);

    bool derivedOffBus = false;
};
