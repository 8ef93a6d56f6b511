/*
 * Splits a cartridge image held in memory into its packets and picks a memory wiring. The
 * signature check comes first, because it also proves that the 64 header bytes exist, which the
 * hardware type read and the packet walk rely on without testing. The walk goes from packet to
 * packet by file offset, gathers results in locals and hands them over only on success. The wiring
 * choice then works from the resulting chip list and two header bytes.
 */
#include "cartridge/CrtParser.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace {

// High byte first: 0x80, 0x00 gives 0x8000. No bounds are tested, so the caller must know that
// both bytes exist.
uint16_t bigEndian16(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

uint32_t bigEndian32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Sixteen characters with the three trailing spaces; the comparison leaves out the terminating
// zero.
constexpr char kSignature[] = "C64 CARTRIDGE   ";

}  // namespace

bool CrtParser::hasSignature(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= kHeaderSize && std::memcmp(bytes.data(), kSignature, 16) == 0;
}

uint16_t CrtParser::hardwareType(const std::vector<uint8_t>& bytes) { return bigEndian16(bytes, 0x16); }

bool CrtParser::parsePackets(const std::vector<uint8_t>& bytes, CrtChips& into, std::string& error,
                             std::vector<std::string>* warnings) {
    std::vector<ChipPacket> chips;
    std::vector<uint8_t> ram;
    bool hasRam = false;
    uint16_t ramLoadAddress = 0;
    uint64_t romSize = 0;
    size_t position = kHeaderSize;
    uint32_t number = 0;
    // Each pass advances by at least the 16 header bytes, so the walk ends. An image with nothing
    // after its header parses as having no chips.
    while (position < bytes.size()) {
        ++number;
        const size_t remaining = bytes.size() - position;
        if (remaining < kPacketHeaderSize) {
            // Real images often end with a few bytes after their last packet. Only a tail that
            // begins as a packet is one cut short.
            if (std::memcmp(&bytes[position], "CHIP", std::min<size_t>(remaining, 4)) == 0) {
                error = "Error: not enough space in file to process chip header!";
                return false;
            }
            std::cerr << "Note: ignoring " << remaining << " byte" << (remaining == 1 ? "" : "s")
                      << " after the last CHIP packet\n";
            break;
        }
        if (std::memcmp(&bytes[position], "CHIP", 4) != 0) {
            error = "Error: Invalid chip section signature!";
            return false;
        }
        const uint32_t packetLength = bigEndian32(bytes, position + 4);
        const uint16_t chipType = bigEndian16(bytes, position + 8);
        const uint16_t bank = bigEndian16(bytes, position + 10);
        const uint16_t loadAddress = bigEndian16(bytes, position + 12);
        const uint16_t declaredSize = bigEndian16(bytes, position + 14);
        const size_t afterHeader = remaining - kPacketHeaderSize;
        // The first test keeps the unsigned subtraction from wrapping when the length field is
        // below 16.
        const bool lengthFits = packetLength > kPacketHeaderSize && packetLength - kPacketHeaderSize <= afterHeader;
        // A RAM packet as a rule carries no bytes: its size field only tells how much RAM there is.
        const bool bareRam = chipType == 1 && packetLength == kPacketHeaderSize;
        // A length field that cannot be right gives way to the size field: length 16 with size
        // 0x2000 on a ROM packet takes 8192 bytes, and the next packet is sought 8208 bytes on.
        const size_t payload = lengthFits ? packetLength - kPacketHeaderSize : bareRam ? 0 : declaredSize;
        if (warnings && !bareRam && packetLength != uint32_t{declaredSize} + kPacketHeaderSize) {
            warnings->push_back("Warning: CHIP packetLength mismatch. Expected " +
                                std::to_string(declaredSize + kPacketHeaderSize) + " got " +
                                std::to_string(packetLength) + " (romSize=" + std::to_string(declaredSize) +
                                ", usingPayloadLen=" + std::to_string(payload) + ")");
        }
        // Only a payload taken from the size field can fail here; one from the length field was
        // already found to fit.
        if (payload > afterHeader) {
            error = "Error: Unable to load ROM CHIP as it's larger than ROM data size! payloadLen=" +
                    std::to_string(payload);
            return false;
        }
        const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(position + kPacketHeaderSize);
        const auto end = begin + static_cast<std::ptrdiff_t>(payload);
        // A later RAM packet replaces an earlier one. Contents shorter than the declared size are
        // filled up with zeros.
        if (chipType == 1) {
            hasRam = true;
            ram.assign(begin, end);
            if (ram.size() < declaredSize) ram.resize(declaredSize, 0);
            ramLoadAddress = loadAddress;
        } else {
            chips.push_back({chipType, bank, loadAddress, {begin, end}, number, static_cast<uint32_t>(position)});
            romSize += payload;
        }
        position += kPacketHeaderSize + payload;
    }
    // Every failure has returned by now, which is what leaves the caller's data untouched on
    // error.
    into.chips = std::move(chips);
    into.cartRam = std::move(ram);
    into.hasRam = hasRam;
    into.ramLoadAddress = ramLoadAddress;
    into.romSize = romSize;
    return true;
}

CartridgeWiringMode CrtParser::wiringFor(const std::vector<ChipPacket>& chipList, uint8_t exromByte,
                                         uint8_t gameByte) {
    bool sixteenK = false;
    bool lowArea = false;
    for (const ChipPacket& chip : chipList) {
        const uint32_t start = chip.loadAddress;
        const uint32_t end = start + static_cast<uint32_t>(chip.data.size());
        // The end is exclusive and 32 bits wide: 8 KB at $8000 ends at 0xA000 and stays out of the
        // upper area, and 8 KB at $E000 ends at 0x10000 instead of wrapping to 0.
        sixteenK = sixteenK || (start == 0x8000 && chip.data.size() > 0x3FFF) || (start <= 0xBFFF && end > 0xA000);
        lowArea = lowArea || (start <= 0x9FFF && end > 0x8000);
    }
    // A zero byte means the line is pulled low. The chips' addresses decide only when both bytes
    // are nonzero.
    if (exromByte == 0) return gameByte != 0 ? CartridgeWiringMode::EightK : CartridgeWiringMode::SixteenK;
    if (gameByte == 0) return CartridgeWiringMode::Ultimax;
    if (sixteenK) return CartridgeWiringMode::SixteenK;
    return lowArea ? CartridgeWiringMode::EightK : CartridgeWiringMode::None;
}
