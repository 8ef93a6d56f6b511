#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cartridge/CartridgeMapper.h"

class CPU;
class Logger;
class Memory;
class TraceManager;
class Vic;

// The expansion port: the plugged-in cartridge's lines, RAM and mapper. Memory reaches the
// cartridge only through this class.
class Cartridge {
public:
    Cartridge();
    virtual ~Cartridge();

    // Byte of the mapper's I/O read, or -1 when there is no mapper or it does not drive the bus.
    int readIO(uint16_t address);
    void writeIO(uint16_t address, uint8_t value);

    // Cartridge RAM by offset within an 8 KB window: the byte, or -1 without RAM or past its end.
    int readRam(uint16_t offset) const;
    void writeRam(uint16_t offset, uint8_t value);

    bool ramUsable() const { return hasRam && !cartRam.empty(); }

    std::vector<uint8_t> cartRam;
    bool hasRam = false;

    CPU* cpu = nullptr;
    Logger* logger = nullptr;
    Memory* memory = nullptr;
    TraceManager* traceManager = nullptr;
    Vic* vic = nullptr;

    std::unique_ptr<CartridgeMapper> mapper;
    CartridgeWiringMode wiringMode = CartridgeWiringMode::None;
    bool exromLine = true;  // 1 = released (high)
    bool gameLine = true;   // 1 = released (high)

    // ---- Line setters and power-on (least form added by the state helper for the resets) ----
    // Level 0 pulls the line low, 1 releases it; the PLA sees the new level at its next resolution.
    void setExromLine(bool level);
    void setGameLine(bool level);
    // Cold-reset initialisation of the plugged-in hardware: the mapper's own power-on.
    void powerOn();
};
