#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cartridge/CartridgeWiringMode.h"
#include "cartridge/PacketShape.h"

// What a cartridge's hardware shows of an image: the banks its register can select and the packets
// its bank load places. Every mapper declares its own; the image check refuses the packets outside
// it, so that an accepted image shows each packet, in its bank, at the address it names (or, for a
// ROMH chip, at the other address the same chip select answers).
class PacketLayout {
public:
    // The three windows of the cartridge buffers.
    static constexpr uint8_t kRoml = PacketShape::kRoml;
    static constexpr uint8_t kRomh = PacketShape::kRomh;
    static constexpr uint8_t kUltimax = PacketShape::kUltimax;
    static constexpr uint32_t k8 = PacketShape::kWindowSize;

    // How a packet's bank number names the bank that shows it.
    enum class Numbering : uint8_t {
        // The bank register selects the packet by its bank number: 0 to `banks` - 1 (or a shape's own
        // banks).
        Register,
        // The cartridge has one bank, whatever number the image gives it: the image's lowest, which
        // the attachment places. A packet of another bank is one the cartridge never shows.
        OneBank,
        // The bank register counts the packets in image order, whatever bank they carry: the n-th
        // packet is bank n, for the first `banks` of them.
        ImageOrder,
    };

    Numbering numbering = Numbering::Register;
    // The banks the register selects; none for a mapper that declares nothing.
    uint16_t banks = 0;
    std::vector<PacketShape> shapes;
    // The cartridge places ROM chips (chip type 0) only.
    bool romChipsOnly = false;
    // The packets are the contents of the cartridge's RAM, which shows them at their address.
    bool ramImage = false;
    // The packets land byte for byte at their address in `addressWindows` (a cartridge without a
    // mapper, a RAM image); the layout has no shapes then.
    bool byAddress = false;
    uint8_t addressWindows = 0;
    // The lines the image gives, for a cartridge whose mapper never moves them: `shapes` are those its
    // windows show in that mode, `unshown` the ones its bank load places where that mode never looks.
    // Empty when the mapper sets its own lines.
    std::optional<CartridgeWiringMode> fixedLines;
    std::vector<PacketShape> unshown;

    static PacketShape exactly(uint16_t loadAddress, uint32_t size, uint8_t windows);
    static PacketShape upTo(uint16_t loadAddress, uint32_t size, uint8_t windows);
    // Sizes from `minSize` to `maxSize`, loaded at `loadAddress`.
    static PacketShape sized(uint16_t loadAddress, uint32_t minSize, uint32_t maxSize, uint8_t windows);
    // ROMs of any power-of-two size up to 8 KB, repeating through the window at `loadAddress`.
    static PacketShape smallRom(uint16_t loadAddress, uint8_t windows);

    static PacketLayout of(uint16_t banks, std::vector<PacketShape> shapes);
    // A cartridge without a bank register.
    static PacketLayout oneBank(std::vector<PacketShape> shapes);
    // Up to `banks` packets of one shape, selected in image order.
    static PacketLayout inImageOrder(uint16_t banks, PacketShape shape);
    // 8 KB banks at $8000 and nothing else.
    static PacketLayout romlBanks(uint16_t banks);
    // The freezers' mirrored bank load: a bank's ROML bytes show at $E000 as well, beside its own
    // ROMH chip ($A000) and Ultimax chip ($E000); `firstChipOnly` is the variant whose bank load
    // ends at the first chip other than an 8 KB one.
    static PacketLayout mirrored(uint16_t banks, bool firstChipOnly = false);
    // A cartridge without a mapper, wired as the header and chips decide.
    static PacketLayout unmapped(CartridgeWiringMode wiring);
    // RAM whose contents the image gives, shown byte for byte at $8000-$9FFF.
    static PacketLayout romlRamImage();

    // For a mapper that leaves the lines as the image gives them: ROML shows in every mode but off,
    // ROMH in 16K mode (and in Ultimax where the bank load copies the ROMH chip into the Ultimax
    // buffer too), so the shapes filling a window the mode does not show move to `unshown`.
    PacketLayout& linesFixedAs(CartridgeWiringMode wiring, bool romhInUltimax = false);

    // The inclusive range of banks the layout takes at all (Register numbering).
    uint16_t lastBank() const;
    std::string describeShapes() const;
    // "8K mode", "16K mode", "Ultimax mode", "off mode".
    static std::string modeText(CartridgeWiringMode wiring);
};
