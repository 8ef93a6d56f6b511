#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "diagnostics/ChunkHeader.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "tests/support/CrtWriter.h"

// The early IDE64's "ID64" chunk written field by field as the format lays it out, so the tests do
// not lean on the mapper's own writer. Defaults: the power-on registers, an empty transfer.
struct IDE64StateChunk {
    uint32_t version = 1;
    uint8_t status = 0x40, error = 0;
    uint16_t position = 0, size = 0;
    uint32_t lba = 0;
    uint16_t remaining = 0;
    uint8_t latch30 = 0, latch31 = 0, state = 0, direction = 0;
    std::array<uint8_t, 16> taskFile{};
    std::array<uint8_t, 512> buffer{};
    std::array<uint8_t, 6> clockRegisters{};
    uint16_t clockWord = 0;
    uint8_t clockByte = 0;
    bool clockFlagA = false, clockFlagB = false;
    uint8_t de32 = 0x13, de32Copy = 0x13;
    std::array<uint8_t, 7> latches{};  // $DE33-$DE35, $DEFC-$DEFF
    bool killed = false;
    std::vector<uint8_t> imageA, rom, imageB;

    IDE64StateChunk() {
        for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 3 + 1);
    }

    // Each 8 KB half-bank holds its own pattern, so every view of the ROM tells which bytes it shows.
    static uint8_t romByte(size_t offset) { return static_cast<uint8_t>(offset * 5 + (offset >> 13) * 37 + 1); }
    static std::vector<uint8_t> patternRom(size_t length) {
        std::vector<uint8_t> bytes(length);
        for (size_t i = 0; i < length; ++i) bytes[i] = romByte(i);
        return bytes;
    }

    void write(StateWriter& w) const {
        w.beginChunk("ID64");
        w.writeU32(version);
        w.writeU8(status);
        w.writeU8(error);
        w.writeU16(position);
        w.writeU16(size);
        w.writeU32(lba);
        w.writeU16(remaining);
        w.writeU8(latch30);
        w.writeU8(latch31);
        w.writeU8(state);
        w.writeU8(direction);
        w.writeBytes(taskFile.data(), taskFile.size());
        w.writeBytes(buffer.data(), buffer.size());
        w.writeBytes(clockRegisters.data(), clockRegisters.size());
        w.writeU16(clockWord);
        w.writeU8(clockByte);
        w.writeBool(clockFlagA);
        w.writeBool(clockFlagB);
        w.writeU8(de32);
        w.writeU8(de32Copy);
        w.writeBytes(latches.data(), latches.size());
        w.writeBool(killed);
        w.writeByteVector(imageA);
        w.writeByteVector(rom);
        w.writeByteVector(imageB);
        w.endChunk();
    }

    // A state file holding only this chunk.
    std::vector<uint8_t> file() const {
        StateWriter w;
        w.beginFile();
        write(w);
        return w.buffer();
    }

    // An IDE64 image (hardware type 39) whose own chips this revision never maps.
    static CrtWriter image(size_t chipSize = 16384) {
        CrtWriter crt;
        crt.hardwareType(39).lines(0, 1);
        for (uint16_t bank = 0; bank < 4; ++bank) crt.chip(bank, 0x8000, CrtWriter::pattern(chipSize, uint8_t(bank)));
        return crt;
    }

    // A state file holding a "CART" chunk for that image, without cartridge RAM, with this chunk inside.
    std::vector<uint8_t> cartFile(size_t chipSize = 16384) const {
        StateWriter w;
        w.beginFile();
        w.beginChunk("CART");
        w.writeU32(2);
        w.writeU8(0);  // bank
        w.writeU8(2);  // 16K wiring
        w.writeU16(30);
        w.writeByteVector(image(chipSize).bytes());
        w.writeBool(false);  // GAME
        w.writeBool(false);  // EXROM
        w.writeBool(false);  // no RAM
        write(w);
        w.endChunk();
        return w.buffer();
    }
};

// Loads the first chunk of `file` with `load(header, reader)`; the reader must end at the chunk's end.
template <class Load>
bool loadFirstChunk(const std::vector<uint8_t>& file, Load&& load) {
    StateReader r;
    r.loadBuffer(file);
    ChunkHeader header;
    if (!r.readHeader() || !r.nextChunk(header)) return false;
    const bool ok = load(header, r);
    EXPECT_EQ(r.position(), header.payloadOffset + header.length) << "the reader must end at the chunk's end";
    return ok;
}
