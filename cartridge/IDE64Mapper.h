#pragma once

#include <cstdint>
#include <vector>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/IDE64ATAController.h"
#include "cartridge/IDE64ImageSlots.h"
#include "cartridge/IDE64RealTimeClock.h"
#include "cartridge/IHasButton.h"

// The IDE64 interface: 64 KB of ROM in four 16 KB banks, 32 KB of cartridge RAM, the ATA registers
// for two hard-disk images, a serial clock and a Reset button. In Ultimax mode it claims
// $1000-$7FFF and $A000-$CFFF; it raises the port's claim flag only while it is in that mode, so
// the other modes cost the processor's accesses nothing. Its image slots answer the menu as
// IHasIDE64Storage.
class IDE64Mapper : public CartridgeMapper, public IHasButton, public IDE64ImageSlots {
public:
    static constexpr size_t kRomSize = 65536;

    IDE64Mapper();

    void saveState(StateWriter& writer) const override;
    bool loadState(const ChunkHeader& header, StateReader& reader) override;
    bool reapply() override;
    int readIO(uint16_t address) override;
    void writeIO(uint16_t address, uint8_t value) override;
    bool loadBank(uint8_t bank) override;
    PacketLayout packetLayout(CartridgeWiringMode wiring) const override;
    void powerOn() override;
    // The reset line clears the registers and resets the drives, as the cartridge's own button does.
    void resetLine() override { powerOn(); }
    bool hasPersistentData() const override { return true; }
    bool savePersistentData(const std::string& path) override;
    bool loadPersistentData(const std::string& path) override;
    bool handlesAddress(uint16_t address) override;

    int buttonCount() const override { return 1; }
    std::string buttonName(int index) const override { return index == 0 ? "Reset" : ""; }
    void pressButton(int index) override;
    void pressReset();

    const IDE64RealTimeClock& realTimeClock() const { return clock; }
    uint8_t modeValue() const { return mode; }
    bool isDisabled() const { return disabled; }

private:
    uint8_t composeStatus() const;
    bool buildRom();
    bool applyBanking();
    void resetRegisters();
    void refreshClaim();
    void bankChange(uint8_t newBank);
    void modeChange(uint8_t newMode);
    int readRomByte(size_t offset) const;
    bool ultimax() const { return !gameLine && exromLine; }

    IDE64ATAController ata;
    IDE64RealTimeClock clock;
    uint8_t statusByte = 0x10;
    uint8_t statusCopy = 0;
    uint8_t bankWriteValues[3] = {0, 0, 0};
    uint8_t mode = 0;
    uint8_t controlValue = 0;
    uint8_t spare[2] = {0, 0};
    bool exromLine = false;
    bool gameLine = false;
    uint8_t bank = 0;
    bool statusBit4 = true;
    bool disabled = false;
    std::vector<uint8_t> rom;
    std::vector<uint8_t> spareRam;
};
