#pragma once

#include <cstdint>
#include <string>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasButton.h"

// Retro Replay (and Nordic Replay): the Action Replay's $DE00 register with a third bank bit
// (bit 7), 32 KB of RAM in four 8 KB banks, and an extended register at $DE01. Both addresses read
// back a status byte. The mode bits 1-0 give the lines whether or not bit 5 puts the RAM at $8000,
// and the Retro Replay's RAM takes writes only where the lines select it (Ultimax): in 8K and 16K a
// write to $8000 reaches the board's RAM alone.
//
// The Nordic Replay (image subtype 1) differs in two ways: its RAM decodes $8000-$9FFF itself and
// takes the writes there in 8K and 16K too, and RAM with the "off" lines ($22) is the Nordic Power's
// own mode: 16K with the bank's ROM at $8000 (writes go to the board's RAM) and the RAM at $A000
// (writes go to the RAM only).
//
// $DE01: bit 1 "allow bank" lets the RAM at $DF00 follow the bank bits (else it is RAM bank 0),
// bit 2 disables Freeze, bit 6 moves the RAM/ROM window from $DF00-$DFFF to $DE02-$DEFF for an
// REU; these three take only their first write after a reset. Bits 3, 4 and 7 are the bank bits of
// $DE00 again; bit 5 is a fourth bank bit in flash mode only.
//
// Freeze shows in status bit 2 at once and pulses NMI; once the interrupt's three stack pushes are
// made it clears $DE00 and forces Ultimax with ROM bank 0 until a $DE00 write with bit 6 set. The reset line clears $DE00
// and the bank bits of $DE01 but only re-opens the once-only bits (and the clock port's enable):
// a program's REU mapping, allow-bank and no-freeze choices stay until it writes them again. Power
// clears everything but the flash jumper; the RAM keeps its contents through a reset.
class RetroReplayMapper : public CartridgeMapper, public IHasButton {
public:
    RetroReplayMapper() { chunkTag = "RRPY"; }

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;
    void powerOn() override;
    void resetLine() override { clearRegisters(kKeptByReset); }

    int buttonCount() const override { return 2; }
    std::string buttonName(int index) const override;
    void pressButton(int index) override;

    static constexpr uint8_t kNoBank = 255;
    // $DE01 bits the reset line leaves: clock port enable, allow bank, no freeze, REU mapping.
    static constexpr uint8_t kKeptByReset = 0x47;

    uint8_t control = 0;
    uint8_t extendedControl = 0;
    bool freezePressed = false;
    bool frozen = false;
    bool enabled = true;
    bool killed = false;
    bool extendedWritten = false;
    // Flash mode (its jumper): $DE01 bit 5 is bank bit 3 and shows in the status.
    bool extendedBankMode = false;
    uint8_t placedBank = kNoBank;

    uint8_t bank() const;
    uint8_t status() const;

private:
    bool ramSelected() const { return (control & 0x20) != 0; }
    bool nordicReplay() const;
    bool nordicPowerMode() const { return nordicReplay() && !frozen && (control & 0x23) == 0x22; }
    bool reuMapped() const { return (extendedControl & 0x40) != 0; }
    // The RAM/ROM window's offset within the 8 KB bank for an I/O address; -1 outside the window.
    int windowOffset(uint16_t address) const;
    uint16_t windowRamOffset(int offset) const;
    bool apply(bool force);
    void switchToFreeze() override;
    void writeControl(uint8_t value);
    void writeExtended(uint8_t value);
    void clearRegisters(uint8_t keptExtended);
};
