#pragma once

#include <cstdint>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasButton.h"

// KCS Power Cartridge: its mode follows address bit 1 of every I/O1 access (a read selects 8K or
// off, a write 16K or Ultimax), 128 bytes of RAM sit at $DF00-$DF7F and $DF80-$DFFF reports the
// lines. It keeps no register of its own, so it has no state chunk.
class KCSPowerMapper : public CartridgeMapper, public IHasButton {
public:
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;
    // The mode flip-flops clear with the reset line: 16K, which is how its own Reset button brings
    // back a cartridge a program switched off.
    void resetLine() override { reapply(); }

    int buttonCount() const override { return 2; }
    std::string buttonName(int index) const override;
    void pressButton(int index) override;
};
