#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cartridge/CartridgeWiringMode.h"
#include "cartridge/ChipPacket.h"
#include "cartridge/PacketLayout.h"

class CartridgeMapper;

// Whether an image is one its cartridge shows as the file says: a hardware type this emulator knows,
// chip types a CHIP packet can have, and every ROM packet in a bank the mapper can select, in a place
// its bank load puts it, overlapping no other packet of its bank. Every path that takes an image (a
// file inserted from the menu or the command line, a state's "CART" chunk) runs it after the parse
// and before anything of the running cartridge is given up; it runs at load only.
class ChipPacketCheck {
public:
    // Empty when the image is taken; otherwise one line saying what is wrong, naming the packet.
    static std::string refusal(uint16_t hardwareType, const std::vector<ChipPacket>& chips, const PacketLayout& layout);
    // The layout of the kind's mapper, or without one the wiring's.
    static PacketLayout layoutOf(const CartridgeMapper* mapper, CartridgeWiringMode wiring);

private:
    // Where an accepted packet lies: its bank and, per window, the buffer offsets it fills.
    struct Placed {
        const ChipPacket* chip;
        bool everyBank;
        uint32_t from[3];
        uint32_t to[3];
    };

    static std::string reasonFor(const ChipPacket& chip, const PacketLayout& layout, std::vector<Placed>& placed);
    static std::string bankReason(const ChipPacket& chip, const PacketLayout& layout, const PacketShape* shape);
    static bool placeByAddress(const ChipPacket& chip, uint8_t windows, Placed& where);
    static std::string overlapReason(const Placed& where, const std::vector<Placed>& placed);
    static std::string windowsText(uint8_t windows);
    static std::string name(const ChipPacket& chip);
};
