#pragma once

#include <array>

#include "cartridge/CartridgeMapper.h"

// EasyFlash: up to 64 banks of 16 KB chosen at $DE00, the lines driven by the control register at
// $DE02, 256 bytes of RAM at $DF00-$DFFF. The flash is only read: nothing is ever written back.
class EasyFlashMapper : public CartridgeMapper {
public:
    static constexpr uint8_t kInitialControl = 5;

    EasyFlashMapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;

    // Stores the control value and drives the lines from it.
    void control(uint8_t value);

    uint8_t controlValue = kInitialControl;
    std::array<uint8_t, 256> ioRam{};
    uint8_t bank = 0;
};
