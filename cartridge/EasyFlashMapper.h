#pragma once

#include <array>
#include <string>
#include <vector>

#include "cartridge/Am29F040Flash.h"
#include "cartridge/CartridgeMapper.h"
#include "cartridge/IHasSwitch.h"

// EasyFlash: two AM29F040B flash chips of 64 banks × 8 KB, the low one on ROML and the high one on
// ROMH, the bank chosen at $DE00, the lines driven by the control register at $DE02, 256 bytes of
// RAM at $DF00-$DFFF. Both registers are write-only and the reset line clears them. $DE02 bit 1
// pulls EXROM low; bit 2 hands GAME to bit 0, and while it is clear the boot jumper drives GAME: in
// "Boot" it pulls GAME low, so a reset starts in Ultimax from bank 0's $E000 half.
//
// The flash takes the bus's A0-A12 and the bank register's six bits as A13-A18. Its write enable
// is the processor's R/W, but the computer only selects ROML or ROMH for a write in Ultimax mode, so
// only Ultimax writes to $8000-$9FFF (low chip) and $E000-$FFFF (high chip) reach the flash. What was
// flashed is written back into the image file when the cartridge is taken out or the program ends.
class EasyFlashMapper : public CartridgeMapper, public IHasSwitch {
public:
    static constexpr uint8_t kInitialControl = 5;
    static constexpr int kBanks = 64;

    EasyFlashMapper();
    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;
    void powerOn() override;
    void resetLine() override;
    bool handlesRomWrite(uint16_t address) override;
    bool handlesRomRead(uint16_t address) override;

    // The image file itself keeps the flash: nothing is read beside it, and it is rewritten (through
    // the cartridge's temporary file) only when the flash changed.
    bool hasPersistentData() const override { return true; }
    bool persistsInImage() const override { return true; }
    bool savePersistentData(const std::string& path) override;
    bool loadPersistentData(const std::string& path) override;

    int switchCount() const override { return 1; }
    std::string switchName(int index) const override { return index == 0 ? "Boot jumper" : ""; }
    int positionCount(int index) const override { return index == 0 ? 2 : 0; }
    int position(int index) const override { return index == 0 && !bootJumper ? 1 : 0; }
    std::string positionName(int index, int position) const override;
    void setPosition(int index, int position) override;

    // Stores the control value and drives the lines from it.
    void control(uint8_t value);
    // The image file's bytes for the flash as it is now: the image's header, then one 8 KB packet per
    // non-empty half-bank (bank 0's low half always, so the file stays a loadable image).
    std::vector<uint8_t> imageBytes() const;

    uint8_t controlValue = kInitialControl;
    std::array<uint8_t, 256> ioRam{};
    uint8_t bank = 0;
    bool bootJumper = true;
    std::array<Am29F040Flash, 2> flash;  // 0 on ROML, 1 on ROMH
    bool flashLoaded = false;
    bool flashModified = false;

private:
    void loadFlashFromChips();
    uint32_t now() const;
    uint32_t flashOffset(uint16_t address) const { return uint32_t{bank} * kBufferSize + (address & 0x1FFF); }
    int readFlash(int chip, uint16_t address);
    void writeFlash(int chip, uint16_t address, uint8_t value);
    // Copies what the chip changed into the buffers and hooks the reads the chip answers itself.
    void afterAccess(int chip, uint16_t address);
    void updateHooks();
};
