#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cartridge/CartridgeWiringMode.h"
#include "cartridge/PacketShape.h"

// What a cartridge's hardware shows of an image: the banks its register can select and the packets
// its bank load places. Every mapper declares its own; the image check refuses the packets outside
// it, so that an accepted image shows each packet, in its bank, at the address it names.
class PacketLayout {
public:
    // The three windows of the cartridge buffers.
    static constexpr uint8_t kRoml = PacketShape::kRoml;
    static constexpr uint8_t kRomh = PacketShape::kRomh;
    static constexpr uint8_t kUltimax = PacketShape::kUltimax;
    static constexpr uint32_t k8 = PacketShape::kWindowSize;

    // Banks 0 to banks - 1 can be selected; none for a mapper that declares nothing.
    uint16_t banks = 0;
    std::vector<PacketShape> shapes;
    // The cartridge places ROM chips (chip type 0) only.
    bool romChipsOnly = false;
    // The packets are the contents of the cartridge's RAM, which shows them at their address.
    bool ramImage = false;
    // A cartridge without a mapper: its packets land byte for byte at their address in these windows.
    uint8_t byAddress = 0;

    static PacketShape exactly(uint16_t loadAddress, uint32_t size, uint8_t windows);
    static PacketShape upTo(uint16_t loadAddress, uint32_t size, uint8_t windows);
    // ROMs of any power-of-two size up to 8 KB, repeating through the window at `loadAddress`.
    static PacketShape smallRom(uint16_t loadAddress, uint8_t windows);

    static PacketLayout of(uint16_t banks, std::vector<PacketShape> shapes);
    // 8 KB banks at $8000 and nothing else.
    static PacketLayout romlBanks(uint16_t banks);
    // The freezers' mirrored bank load: a bank's ROML bytes show at $E000 as well, beside its own
    // ROMH chip ($A000) and Ultimax chip ($E000); `firstChipOnly` is the variant whose bank load
    // ends at the first chip other than an 8 KB one.
    static PacketLayout mirrored(uint16_t banks, bool firstChipOnly = false);
    // A cartridge without a mapper, wired as the header and chips decide.
    static PacketLayout unmapped(CartridgeWiringMode wiring);

    // The inclusive range of banks the layout takes at all.
    uint16_t lastBank() const;
    std::string describeShapes() const;
};
