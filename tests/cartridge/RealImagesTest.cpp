#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cartridge/CartridgePortSupport.h"
#include "tests/support/TestData.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A ROM packet as the file holds it, read here byte by byte and apart from the emulator's parser.
struct FilePacket {
    size_t number;
    unsigned bank;
    unsigned loadAddress;
    Bytes data;
};

unsigned big16(const Bytes& b, size_t at) { return unsigned(b[at]) << 8 | b[at + 1]; }
size_t big32(const Bytes& b, size_t at) {
    return size_t(b[at]) << 24 | size_t(b[at + 1]) << 16 | size_t(b[at + 2]) << 8 | b[at + 3];
}

std::vector<FilePacket> romPackets(const Bytes& file) {
    std::vector<FilePacket> packets;
    size_t at = 64;
    for (size_t number = 1; at + 16 <= file.size(); ++number) {
        const size_t size = big16(file, at + 14);
        const auto from = file.begin() + static_cast<std::ptrdiff_t>(at + 16);
        const size_t count = std::min(size, file.size() - at - 16);
        if (big16(file, at + 8) != 1) {
            packets.push_back({number, big16(file, at + 10), big16(file, at + 12),
                               Bytes(from, from + static_cast<std::ptrdiff_t>(count))});
        }
        at += 16 + std::max(size, big32(file, at + 4) - 16);
    }
    return packets;
}

// The byte the processor finds at `address` in the buffer the PLA maps there: ROML, ROMH at $A000,
// the Ultimax buffer at $E000; -1 elsewhere.
int bufferByte(const CartridgePort& port, unsigned address) {
    if (address >= 0x8000 && address < 0xA000) return port.memory.cartLo.at(address - 0x8000);
    if (address >= 0xA000 && address < 0xC000) return port.memory.cartHi.at(address - 0xA000);
    if (address >= 0xE000 && address < 0x10000) return port.memory.cartHiE000.at(address - 0xE000);
    return -1;
}

// The first packet (by number) whose bank, once the mapper has placed it, differs from the file's
// bytes at the address the packet names; 0 when every packet shows as the file says.
size_t firstDifferingPacket(CartridgePort& port, const std::vector<FilePacket>& packets) {
    for (const FilePacket& packet : packets) {
        if (packet.bank > 0xFF || !port.cartridge.mapper->loadBank(static_cast<uint8_t>(packet.bank))) {
            return packet.number;
        }
        for (size_t i = 0; i < packet.data.size(); ++i) {
            if (bufferByte(port, packet.loadAddress + static_cast<unsigned>(i)) != packet.data[i]) return packet.number;
        }
    }
    return 0;
}

// Every cartridge image of the test data loads, and each of its banks, placed by its mapper, shows
// at the packets' addresses exactly the bytes the file holds there.
TEST(RealCartridgeImages, EveryImageLoadsAndShowsItsBanksAsTheFileHoldsThem) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TestData::dir())) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (entry.is_regular_file() && extension == ".crt") paths.push_back(entry.path().string());
    }
    ASSERT_FALSE(paths.empty()) << "no cartridge image under " << TestData::dir();
    std::sort(paths.begin(), paths.end());
    size_t differing = 0;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        CartridgePort port;
        ASSERT_TRUE(port.cartridge.loadCartridge(path)) << port.cartridge.lastError();
        ASSERT_NE(port.cartridge.mapper, nullptr);
        const std::vector<FilePacket> packets = romPackets(CartridgePort::fileBytes(path));
        ASSERT_EQ(packets.size(), port.cartridge.chips.size());
        if (const size_t packet = firstDifferingPacket(port, packets); packet != 0) {
            ++differing;
            ADD_FAILURE() << "CHIP packet " << packet << " does not show as the file holds it";
        }
    }
    std::cout << differing << " of " << paths.size() << " cartridge images show banks that differ from the file\n";
    EXPECT_EQ(differing, 0u);
}

}  // namespace
