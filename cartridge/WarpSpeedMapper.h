#pragma once

#include <array>

#include "cartridge/CartridgeMapper.h"

// Warp Speed: a 16 KB ROM that I/O1 writes switch in and I/O2 writes switch out; both I/O pages
// always show the last 512 bytes of the ROML half.
class WarpSpeedMapper : public CartridgeMapper {
public:
    WarpSpeedMapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    void attachCartridge(Cartridge* owner) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;

    bool enabled = true;
    std::array<uint8_t, 512> ioCopy{};

private:
    void takeIoCopy();
    void blank() const;
};
