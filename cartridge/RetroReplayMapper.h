#pragma once

#include <cstdint>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasButton.h"

// Retro Replay: $DE00 picks configuration and bank, $DE01 adds RAM-in-16K and once-only bits, and
// Freeze pulses NMI at once but maps the freeze configuration three processor cycles later.
class RetroReplayMapper : public CartridgeMapper, public IHasButton {
public:
    RetroReplayMapper() {
        chunkTag = "RRPY";
        needsTick = true;
    }

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    void powerOn() override;
    void tick(uint32_t cycles) override;

    int buttonCount() const override { return 2; }
    std::string buttonName(int index) const override;
    void pressButton(int index) override;

    static constexpr uint32_t kFreezeDelay = 3;

    uint8_t control = 0;
    uint8_t extendedControl = 0;
    bool freezePressed = false;
    bool freezePending = false;
    bool frozen = false;
    bool enabled = true;
    bool killed = false;
    bool extendedWritten = false;
    bool extendedBankMode = false;
    uint32_t countdown = 0;

    uint8_t bank() const;
    uint8_t status() const;

private:
    bool ramConfiguration() const { return (control & 0x20) != 0; }
    void writeControl(uint8_t value);
    void writeExtended(uint8_t value);
};
