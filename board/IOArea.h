#pragma once

#include <cstdint>

struct MemoryLinks;

// The I/O area at $D000-$DFFF as the PLA's I/O select reaches it: the VIC ($D000, 64 registers
// repeated), the SID ($D400, 32 repeated), CIA1 ($DC00) and CIA2 ($DD00, 16 each repeated), and
// the expansion port's I/O1/I/O2 pages ($DE00-$DFFF) for the REU or the cartridge. Colour RAM
// ($D800) is storage and stays with the map. A chip that is not wired leaves the bus floating.
class IOArea {
public:
    // `busValue` is the map's last bus value: what floats where nothing answers.
    IOArea(const MemoryLinks& links, const uint8_t& busValue) : links(links), busValue(busValue) {}
    // Bound to one map for life: a copied map must not answer through the original's links.
    IOArea(const IOArea&) = delete;
    IOArea& operator=(const IOArea&) = delete;

    // `quiet` reads (the DMA path) observe the REU's registers without the side effects of the
    // processor's read.
    int read(uint16_t address, bool quiet);
    void write(uint16_t address, uint8_t value);

    bool reuEnabled() const;
    // $DF00-$DFFF belong to the REU while it is enabled (its 32-byte block repeats through the page),
    // except to its own transfers.
    bool reuAnswers(uint16_t address) const;
    // Where nothing answers a read, the data lines still hold what the video chip fetched in phi1.
    uint8_t openBus() const;

private:
    const MemoryLinks& links;
    const uint8_t& busValue;
};
