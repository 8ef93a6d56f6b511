#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/support/CrtWriter.h"

// A cartridge port wired to its memory and PLA as the machine wires it, with a scratch folder for
// image files.
struct CartridgePort {
    CartridgePort() {
        memory.pla = &pla;
        memory.cartridge = &cartridge;
        pla.cartridge = &cartridge;
        cartridge.memory = &memory;
        pla.cartridgeAttached = true;
        memory.setCartridgeAttached(true);
    }

    bool load(const CrtWriter& image, const std::string& name = "image.crt") {
        const std::string path = dir.file(name);
        image.writeTo(path);
        return cartridge.loadCartridge(path);
    }

    // What a refused load must leave alone.
    struct Picture {
        const CartridgeMapper* mapper;
        size_t chips;
        std::vector<uint8_t> image, roml, romh, ultimax;
        MapperKind kind;
        CartridgeWiringMode wiring;
        bool exrom, game, ultimaxVideo;
        uint8_t bank;
        bool operator==(const Picture&) const = default;
    };
    Picture picture() const {
        return {cartridge.mapper.get(), cartridge.chips.size(), cartridge.image, memory.cartLo, memory.cartHi,
                memory.cartHiE000, cartridge.mapperKind, cartridge.wiringMode, cartridge.exromLine,
                cartridge.gameLine, memory.ultimaxVideo, cartridge.currentBank};
    }

    static std::vector<uint8_t> fileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    ScratchDir dir;
    PLA pla;
    Memory memory;
    Cartridge cartridge;
};

// A state file holding only the port's "CART" chunk.
inline std::vector<uint8_t> saveCart(const Cartridge& cartridge) {
    StateWriter w;
    w.beginFile();
    cartridge.saveState(w);
    return w.buffer();
}

// Loads the first chunk of such a file; the reader must end at the chunk's end whatever the answer.
inline bool loadCart(Cartridge& cartridge, const std::vector<uint8_t>& file) {
    StateReader r;
    r.loadBuffer(file);
    ChunkHeader header;
    if (!r.readHeader() || !r.nextChunk(header)) return false;
    const bool ok = cartridge.loadState(header, r);
    EXPECT_EQ(r.position(), header.payloadOffset + header.length) << "the reader must end at the chunk's end";
    return ok;
}
