#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "cartridge/IDE64DeviceInfo.h"

// The 512-byte answer to IDENTIFY DEVICE that every IDE64 controller builds from a device's
// description: geometry words, the ATA strings and the capacity.
class IDE64IdentifyBlock {
public:
    static constexpr size_t kSize = 512;

    static void fill(const IDE64DeviceInfo& info, std::array<uint8_t, kSize>& block);

private:
    static void putWord(std::array<uint8_t, kSize>& block, int word, uint16_t value);
    static void putString(std::array<uint8_t, kSize>& block, int firstWord, int length, std::string_view text);
};
