#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cartridge/CartridgeMapper.h"
#include "cartridge/CartridgeWiringMode.h"
#include "cartridge/CrtParser.h"
#include "cartridge/MapperKind.h"

// Everything an image or a "CART" chunk brings, so that a load can be built aside and swapped in
// whole. The packets' part comes from the parser.
struct CartridgeContents : CrtChips {
    std::vector<uint8_t> image;
    uint8_t currentBank = 0;
    std::unique_ptr<CartridgeMapper> mapper;
    CartridgeWiringMode wiringMode = CartridgeWiringMode::None;
    bool exromLine = true;
    bool gameLine = true;
    bool linesFromHeader = false;
    MapperKind mapperKind = MapperKind::Generic;
    std::string persistencePath;
    std::array<uint8_t, CrtParser::kHeaderSize> header{};

    // An empty port: no image, both lines released, the header's line bytes at their idle value.
    static CartridgeContents empty() {
        CartridgeContents contents;
        contents.header[0x18] = contents.header[0x19] = 1;
        return contents;
    }
};
