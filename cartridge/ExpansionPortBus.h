#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The mainboard as a cartridge sees it through the expansion port: the three cartridge windows the
// processor and the VIC read, the RAM switches over ROML and ROMH, the last byte on the data bus,
// the DMA line and the DMA side door into the address space. The cartridge folder owns it so the
// mappers and the REU never reach up to the board; Memory implements it and the machine builder
// hands it to the port. The windows are plain buffers because Memory reads them directly on every
// processor and VIC access; only what a bank switch or a DMA transfer asks goes through a call.
class ExpansionPortBus {
public:
    static constexpr size_t cartWindowSize = 8192;

    // Cartridge window buffers: 0 ROML, 1 ROMH ($A000), 2 ROMH at $E000.
    std::vector<uint8_t>* cartridgeWindow(int window) {
        switch (window) {
            case 0: return &cartLo;
            case 1: return &cartHi;
            case 2: return &cartHiE000;
            default: return nullptr;
        }
    }
    // Throws std::runtime_error for an offset past the window; $FF for an unknown window.
    uint8_t readCartridgeRom(uint16_t offset, int window) const;
    virtual void writeCartridgeRom(uint16_t offset, uint8_t value, int window) = 0;
    // The cartridge's lines or attachment changed: decides the VIC's Ultimax view again.
    virtual void refreshCartridgeView() = 0;

    // The board's own RAM cell at an address, for a cartridge whose RAM drives the bus together with it
    // (both chips answer the read) and takes the write beside it.
    virtual uint8_t boardRam(uint16_t address) const = 0;
    virtual void writeBoardRam(uint16_t address, uint8_t value) = 0;

    // The DMA side door: the same map without traces, watches, log lines or exceptions.
    virtual uint8_t dmaRead(uint16_t address) = 0;
    virtual void dmaWrite(uint16_t address, uint8_t value) = 0;

    std::vector<uint8_t> cartLo;
    std::vector<uint8_t> cartHi;
    std::vector<uint8_t> cartHiE000;
    bool cartRamAtRoml = false;
    bool cartRamAtRomh = false;
    // With the RAM over ROMH, writes to $A000-$BFFF reach that RAM alone: the cartridge keeps the
    // board's RAM below from taking them, as it does in Ultimax.
    bool cartRamAtRomhAlone = false;
    // The cartridge decodes $8000-$BFFF itself and sees every write there (Cartridge::writeIO),
    // whatever the PLA maps; the board's RAM takes it as usual.
    bool cartridgeDecodesWrites = false;
    uint8_t lastBusValue = 0xFF;
    // A DMA controller holds the bus: the processor's write cycles reach nothing.
    bool processorOffBus = false;
    // A freezer waits for the interrupt entry's stack pushes: every processor write cycle that
    // reaches the bus is reported to the cartridge (Cartridge::writeCycle). Set only while one waits,
    // so the write path pays nothing otherwise.
    bool countsWriteCycles = false;

protected:
    ExpansionPortBus();
    ~ExpansionPortBus() = default;
    ExpansionPortBus(const ExpansionPortBus&) = default;
    ExpansionPortBus& operator=(const ExpansionPortBus&) = default;
};
