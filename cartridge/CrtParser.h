#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cartridge/CartridgeWiringMode.h"
#include "cartridge/ChipPacket.h"

// What the CHIP packets of an image carry.
struct CrtChips {
    std::vector<ChipPacket> chips;
    std::vector<uint8_t> cartRam;
    bool hasRam = false;
    // Where the image's RAM packet puts its RAM (its load address).
    uint16_t ramLoadAddress = 0;
    uint64_t romSize = 0;
};

// The CRT file format: the 64-byte header and the CHIP packets after it, and the wiring the
// header's EXROM and GAME bytes and the chips' load addresses call for. It only reads bytes; the
// cartridge decides what to do with them.
class CrtParser {
public:
    static constexpr size_t kHeaderSize = 64;
    static constexpr size_t kPacketHeaderSize = 16;

    // The header is long enough and starts with the CRT signature.
    static bool hasSignature(const std::vector<uint8_t>& bytes);
    // The header's hardware type; the header must be whole.
    static uint16_t hardwareType(const std::vector<uint8_t>& bytes);
    // Parses the packets after the header into `into`; on false (reason in `error`) `into` is
    // unchanged. Length mismatches that still parse are reported in `warnings` when given.
    static bool parsePackets(const std::vector<uint8_t>& bytes, CrtChips& into, std::string& error,
                             std::vector<std::string>* warnings);
    static CartridgeWiringMode wiringFor(const std::vector<ChipPacket>& chipList, uint8_t exromByte, uint8_t gameByte);
};
