#pragma once

#include <cstdint>

class Cartridge;
class Memory;

// How the cartridge drives the PLA's EXROM and GAME inputs; decided when the image is loaded.
enum class CartridgeWiringMode : uint8_t {
    None = 0,      // EXROM 1, GAME 1: no cartridge ROM visible
    EightK = 1,    // EXROM 0, GAME 1: ROML at $8000
    SixteenK = 2,  // EXROM 0, GAME 0: ROML at $8000, ROMH at $A000
    Ultimax = 3,   // EXROM 1, GAME 0: ROML at $8000, ROMH at $E000
};

// The banking logic of one kind of cartridge hardware. The Cartridge owns at most one mapper and
// forwards to it the accesses that Memory routes to the expansion port.
class CartridgeMapper {
public:
    CartridgeMapper() = default;
    virtual ~CartridgeMapper() = default;

    // I/O read of a C64 address: the byte 0-255, or -1 when the cartridge does not drive the bus.
    virtual int readIO(uint16_t address) = 0;
    virtual void writeIO(uint16_t address, uint8_t value) = 0;

    virtual void attachCartridge(Cartridge* owner) { cartridge = owner; }
    virtual void attachMemory(Memory* target) { memory = target; }

    // Memory asks this for processor writes into a cartridge ROM area; true also sends the write to
    // Cartridge::writeIO.
    virtual bool handlesRomWrite(uint16_t /*address*/) { return false; }
    // Memory asks this for reads in a cartridge ROM area; true takes the byte from Cartridge::readIO.
    virtual bool handlesRomRead(uint16_t /*address*/) { return false; }
    // Memory asks this before the PLA for every access above $0001; true routes the access to the
    // cartridge's readIO/writeIO whatever the address.
    virtual bool handlesAddress(uint16_t /*address*/) { return false; }

    // ---- Power-on (least form added by the state helper for the cold reset) ----
    // Called on every cold reset with the cartridge plugged in; most hardware has nothing to do.
    virtual void powerOn() {}

    Cartridge* cartridge = nullptr;
    Memory* memory = nullptr;
};
