#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IDE64ATAController.h"
#include "cartridge/IDE64ClockPortState.h"
#include "cartridge/IHasButton.h"

// The IDE64 interface of this revision: 64 KB of ROM in four 16 KB banks chosen by the data bits of
// a $DE32 write, an ATA task file whose device slots stay empty, plain latches at $DE33-$DE35 and
// $DEFC-$DEFF, and a Reset button. It has no clock, no image slots, no cartridge RAM and reaches
// the machine only through I/O1. Its ROM comes only from an "ID64" chunk, so until one is loaded
// every bank placement fails and an inserted image is refused.
class IDE64Mapper : public CartridgeMapper, public IHasButton {
public:
    static constexpr size_t kRomSize = 65536;
    static constexpr uint8_t kConstructedControl = 0x10;
    static constexpr uint8_t kPowerOnControl = 0x13;

    IDE64Mapper() { chunkTag = "ID64"; }

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override { return loadBank(0); }
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;
    void powerOn() override;
    // The reset line clears the registers and resets the drives, as the cartridge's own button does.
    void resetLine() override { powerOn(); }
    bool hasPersistentData() const override { return true; }
    // No clock, so nothing to keep: both succeed without touching a file.
    bool savePersistentData(const std::string& /*path*/) override { return true; }
    bool loadPersistentData(const std::string& /*path*/) override { return true; }

    int buttonCount() const override { return 1; }
    std::string buttonName(int index) const override { return index == 0 ? "Reset" : ""; }
    void pressButton(int index) override;

    bool isKilled() const { return control.killed; }

private:
    // $DE32 with its copy, the latches and the mode bits its data bits give.
    struct Control {
        uint8_t value = kConstructedControl;
        uint8_t copy = 0;
        std::array<uint8_t, 3> de33{};  // $DE33-$DE35
        std::array<uint8_t, 4> defc{};  // $DEFC-$DEFF
        uint8_t modeBits = kConstructedControl & 0x1F;
        bool killed = false;
    };
    // Everything the chunk carries, so that a load is read whole before any of it is taken.
    struct Contents {
        IDE64ATAController ata;
        IDE64ClockPortState clockPort;
        Control control;
        std::vector<uint8_t> rom;
        std::vector<uint8_t> imageA;
        std::vector<uint8_t> imageB;
    };

    bool readContents(StateReader& reader, Contents& into) const;
    void swapContents(Contents& other);

    IDE64ATAController ata;
    IDE64ClockPortState clockPort;
    Control control;
    std::vector<uint8_t> rom;
    // Two further images the chunk carries; this revision maps neither.
    std::vector<uint8_t> imageA;
    std::vector<uint8_t> imageB;
};
