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
// its bank load puts it and a mode it can be in shows, overlapping no other packet of its bank. Every
// path that takes an image (a file inserted from the menu or the command line, a state's "CART"
// chunk) runs it after the parse and before anything of the running cartridge is given up; it runs at
// load only.
class ChipPacketCheck {
public:
    // Empty when the image is taken; otherwise one line saying what is wrong, naming the packet
    // (without the "Error: " the one who reports it puts in front).
    static std::string refusal(uint16_t hardwareType, const std::vector<ChipPacket>& chips, const PacketLayout& layout);
    // The layout of the kind's mapper, or without one the wiring's.
    static PacketLayout layoutOf(const CartridgeMapper* mapper, CartridgeWiringMode wiring);
    // The bank the attachment places, of an image the check takes: its lowest bank number, or the
    // register's first bank where the register counts the packets in image order.
    static uint8_t firstBank(const std::vector<ChipPacket>& chips, const PacketLayout& layout);
    // Whether the port's bank (as a state's "CART" chunk gives it) is one it can hold with this image:
    // the attachment's, or one a packet carries (the port switches only to those).
    static bool holdsBank(const std::vector<ChipPacket>& chips, const PacketLayout& layout, uint8_t bank);

private:
    // Where an accepted packet lies: the bank it shows in and, per window, the buffer offsets it fills.
    struct Placed {
        const ChipPacket* chip;
        uint32_t bank;
        bool everyBank;
        uint32_t from[3];
        uint32_t to[3];
    };
    // What the walk through the image's packets has found so far.
    struct Walk {
        uint16_t lowestBank;
        uint32_t counted;  // packets taken, for a layout in image order
        std::vector<Placed> placed;
    };

    static std::string reasonFor(const ChipPacket& chip, const PacketLayout& layout, Walk& walk);
    static std::string numberReason(const ChipPacket& chip, const PacketLayout& layout, const Walk& walk);
    static std::string shapeReason(const ChipPacket& chip, const PacketLayout& layout, Walk& walk, Placed& where);
    static std::string bankReason(const ChipPacket& chip, const PacketLayout& layout, const PacketShape* shape);
    static std::string noSuchPacket(const ChipPacket& chip, const PacketLayout& layout);
    static bool placeByAddress(const ChipPacket& chip, uint8_t windows, Placed& where);
    static std::string overlapReason(const Placed& where, const std::vector<Placed>& placed);
    static uint16_t lowestBank(const std::vector<ChipPacket>& chips);
    static std::string windowsText(uint8_t windows);
    static std::string name(const ChipPacket& chip);
};
