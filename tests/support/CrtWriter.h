/*
 * Chained setters collect header fields, packets and trailing bytes, and bytes() lays them out as
 * a 64-byte header, the packets in the order they were added, then the trailing bytes. Nothing is
 * checked against anything else, so contradictory values reach the image as given. Since bytes()
 * leaves the writer unchanged, one writer can be altered and serialised again.
 */
#pragma once

// Builds cartridge image files byte by byte, including damaged ones: every header field and every
// packet field can be set to any value, and stray bytes can follow the packets.

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

class CrtWriter {
public:
    struct Packet {
        uint16_t chipType = 0;  // 1 = RAM
        uint16_t bank = 0;
        uint16_t loadAddress = 0x8000;
        std::vector<uint8_t> data;
        // An override changes only the stored field; the data is still written whole. By default
        // 8192 data bytes give 8208 ($2010) here and $2000 in romSize.
        std::optional<uint32_t> packetLength{};  // default: data size + 16
        std::optional<uint16_t> romSize{};       // default: data size
    };

    // Ordinary 8K image (EXROM 0, GAME 1) until told otherwise.
    CrtWriter& hardwareType(uint16_t type) { type_ = type; return *this; }
    CrtWriter& lines(uint8_t exrom, uint8_t game) { exrom_ = exrom; game_ = game; return *this; }
    CrtWriter& subtype(uint8_t value) { subtype_ = value; return *this; }
    CrtWriter& signature(std::string text) { signature_ = std::move(text); return *this; }
    CrtWriter& packet(Packet packet) { packets_.push_back(std::move(packet)); return *this; }
    CrtWriter& chip(uint16_t bank, uint16_t loadAddress, std::vector<uint8_t> data) {
        return packet({0, bank, loadAddress, std::move(data), std::nullopt, std::nullopt});
    }
    CrtWriter& ram(std::vector<uint8_t> data) {
        return packet({1, 0, 0xDE00, std::move(data), std::nullopt, std::nullopt});
    }
    // Replaces any earlier trailing bytes, whereas packet() appends.
    CrtWriter& trailing(std::vector<uint8_t> bytes) { trailing_ = std::move(bytes); return *this; }

    // Bytes whose value tells their offset and source apart: (offset * 7 + seed) & $FF.
    static std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
        // 7 is odd, so 256 consecutive offsets give 256 different values, after which the pattern
        // repeats: seed 3 gives 3, 10, 17, and 3 again at offset 256. Blocks that must be told
        // apart need different seeds.
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed);
        return bytes;
    }

    std::vector<uint8_t> bytes() const {
        // Zero-filled, so header bytes not set below stay 0.
        std::vector<uint8_t> out(64, 0);
        // A longer signature is cut at 16 bytes; a shorter one is padded with zeros, not spaces.
        for (size_t i = 0; i < 16 && i < signature_.size(); ++i) out[i] = static_cast<uint8_t>(signature_[i]);
        putBig32(out, 0x10, 0x40);
        putBig16(out, 0x14, 0x0100);
        putBig16(out, 0x16, type_);
        out[0x18] = exrom_;
        out[0x19] = game_;
        out[0x1A] = subtype_;
        for (const Packet& p : packets_) {
            // An offset stays valid when resize() reallocates; a pointer or iterator would not.
            const size_t at = out.size();
            out.resize(at + 16);
            out[at] = 'C';
            out[at + 1] = 'H';
            out[at + 2] = 'I';
            out[at + 3] = 'P';
            putBig32(out, at + 4, p.packetLength.value_or(static_cast<uint32_t>(p.data.size() + 16)));
            putBig16(out, at + 8, p.chipType);
            putBig16(out, at + 10, p.bank);
            putBig16(out, at + 12, p.loadAddress);
            putBig16(out, at + 14, p.romSize.value_or(static_cast<uint16_t>(p.data.size())));
            out.insert(out.end(), p.data.begin(), p.data.end());
        }
        out.insert(out.end(), trailing_.begin(), trailing_.end());
        return out;
    }

    void writeTo(const std::string& path) const { writeBytes(path, bytes()); }

    static void writeBytes(const std::string& path, const std::vector<uint8_t>& data) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }

private:
    // Overwrites in place, so the caller must already have grown the buffer past at + 1.
    static void putBig16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
        out[at] = static_cast<uint8_t>(value >> 8);
        out[at + 1] = static_cast<uint8_t>(value);
    }
    static void putBig32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
        // Highest byte first: $2010 is stored as 00 00 20 10.
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }

    std::string signature_ = "C64 CARTRIDGE   ";
    uint16_t type_ = 0;
    uint8_t exrom_ = 0;
    uint8_t game_ = 1;
    uint8_t subtype_ = 0;
    std::vector<Packet> packets_;
    std::vector<uint8_t> trailing_;
};
