// The byte the chip leaves on the data bus in phi1. Nothing drives the bus in a phi2 that reads open
// I/O space, so the processor reads what the chip fetched half a cycle before.
#include <algorithm>

#include "video/Vic.h"

// The cycle the chip ran last is the one whose phi2 the processor is in: before the line's cycle 0 has
// run, that is the previous line's last cycle.
uint8_t Vic::phi1Data() const {
    if (!memory) return 0xFF;
    const int n = timing->cyclesPerLine;
    int line = rasterLine, c = rasterCycle - 1;
    if (c < 0) {
        c += n;
        line = line == 0 ? timing->lines - 1 : line - 1;
    }
    const CycleEvents& ev = cycleEvents_[size_t(c)];
    if (ev.pointerSprite >= 0) return sprites[size_t(ev.pointerSprite)].pointer;
    if (ev.dataSprite >= 0 && sprites[size_t(ev.dataSprite)].dma) return sprites[size_t(ev.dataSprite)].fetchedBytes[1];
    if (ev.refreshAccess >= 0) return vicRead(uint16_t(0x3F00 | refreshCounter(line, ev.refreshAccess)), line);
    if (ev.graphicsCell >= 0) return vicRead(graphicsAddress(ev.graphicsCell), line);
    return vicRead(0x3FFF, line);
}

// Line 0 starts the refresh counter at $FF; each of the five r-accesses of a line counts it down.
uint8_t Vic::refreshCounter(int line, int access) const { return uint8_t(0xFF - 5 * line - access); }

// The g-access of cell `cell`: in display state the character or bitmap byte the line buffer's slot
// selects, in idle state $3FFF; ECM holds address lines 9 and 10 low in both.
uint16_t Vic::graphicsAddress(int cell) const {
    const int cellFrom = displayCellFrom();
    return graphicsAddress(cell, cellFrom, vmliBase, rc);
}

uint16_t Vic::graphicsAddress(int cell, int cellFrom, uint16_t vcFirst, uint8_t rowCount) const {
    uint16_t address = 0x3FFF;
    if (cell == idleSwitchCell()) {
        address = kIdleSwitchAddress;
    } else if (cell >= cellFrom) {
        const int slot = cell - cellFrom;
        const uint16_t vc = uint16_t((vcFirst + slot) & 0x3FF);
        if (d011 & 0x20)
            address = uint16_t(((d018 & 0x08) << 10) | (vc << 3) | rowCount);
        else
            address = uint16_t((((d018 >> 1) & 7) << 11) | (videoMatrixLine.codes[size_t(slot)] << 3) | rowCount);
    }
    return (d011 & 0x40) ? uint16_t(address & 0x39FF) : address;
}
