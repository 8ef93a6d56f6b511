#pragma once

#include "cartridge/CartridgeMapper.h"

// Epyx Fastload: the ROM shows in 8K mode for 512 processor cycles after each access to
// $DE00-$DEFF and switches itself off when that time runs out without another one.
class EpyxFastloadMapper : public CartridgeMapper {
public:
    static constexpr uint16_t kVisibleCycles = 512;

    EpyxFastloadMapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;
    void tick(uint32_t cycles) override;

    bool active = false;
    uint16_t countdown = 0;
    bool romLoaded = false;

private:
    void arm(uint16_t address);
    void showLines() const;
    bool placeRom();
};
