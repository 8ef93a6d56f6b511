#pragma once

#include <cstdint>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasButton.h"

// Freeze Frame MK2: any I/O1 access selects ROM bank 1 until the next cold reset; the lines stay
// as the image set them, and Freeze only pulses NMI.
class FreezeFrameMK2Mapper : public CartridgeMapper, public IHasButton {
public:
    FreezeFrameMK2Mapper() { chunkTag = "FMK2"; }

    void saveState(StateWriter& writer) const override { saveBankChunk(writer, bank); }
    bool loadState(const ChunkHeader& header, StateReader& reader) override {
        return loadBankChunk(header, reader, bank, 0xFF);
    }
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;
    void powerOn() override;

    int buttonCount() const override { return 1; }
    std::string buttonName(int index) const override { return freezerButtonName(index, 1); }
    void pressButton(int index) override;

    uint8_t bank = 0;

private:
    void selectSecondBank();
};
