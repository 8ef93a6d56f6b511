#pragma once

#include <cstdint>
#include <vector>

class IRQLine;
class Memory;

// The 17xx RAM expansion unit: extra RAM moved to and from the C64 by DMA through eleven registers
// at $DF00-$DF0A. Enabled while a model is selected and its RAM exists.
class REU {
public:
    REU();
    virtual ~REU();

    bool isEnabled() const { return model != 0 && !ram.empty(); }

    // Register index is the address's low four bits.
    uint8_t readRegister(uint16_t address) const;
    void writeRegister(uint16_t address, uint8_t value);

    // Selects a model code (0 none, 1-8 the sizes of 128 KB to 16 MB); clears RAM and registers.
    void setModel(uint8_t code);
    void executeDma();
    void updateInterrupt();

    static uint32_t ramSizeOf(uint8_t code);
    static uint8_t sizeBitsOf(uint8_t code);

    IRQLine* irqLine = nullptr;  // the C64's line; REU source bit $40
    Memory* memory = nullptr;
    std::vector<uint8_t> ram;
    uint8_t status = 0;
    uint8_t command = 0;
    uint16_t c64Address = 0;
    uint16_t reuAddress = 0;
    uint8_t reuBank = 0;
    uint16_t transferLength = 0;
    uint8_t irqMask = 0;
    uint8_t addressControl = 0;
    uint8_t model = 0;

private:
    void stepAddresses();
};
