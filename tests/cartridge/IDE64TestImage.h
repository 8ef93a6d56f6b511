#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "cartridge/IDE64ATAController.h"
#include "cartridge/IDE64ImageDevice.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/support/CrtWriter.h"

// The byte a test image holds at `offset` of sector `lba`; differs between neighbouring sectors.
inline uint8_t ide64Pattern(uint32_t lba, uint32_t offset) {
    return static_cast<uint8_t>(lba * 7u + (lba >> 8) * 13u + offset);
}

// A type-39 image whose bank 0 has no start signature, so the machine boots BASIC in 8K mode.
inline CrtWriter plainIde64() {
    CrtWriter image;
    image.hardwareType(39).lines(0, 1);
    for (uint16_t bank = 0; bank < 4; ++bank) image.chip(bank, 0x8000, CrtWriter::pattern(16384, uint8_t(bank * 16)));
    return image;
}

inline std::string writeIde64Image(const std::string& path, uint32_t sectors) {
    std::string bytes(static_cast<size_t>(sectors) * 512, '\0');
    for (uint32_t lba = 0; lba < sectors; ++lba) {
        for (uint32_t i = 0; i < 512; ++i) bytes[lba * 512 + i] = static_cast<char>(ide64Pattern(lba, i));
    }
    writeWholeFile(path, bytes);
    return bytes;
}

// Talks to the controller the way a C64 program does: register bytes go through the latch at
// $DE30 and the strobe's own value is ignored (the helpers write $EE to prove it).
struct AtaBus {
    IDE64ATAController& ata;

    void setRegister(int index, uint8_t value) {
        ata.writeRegister(0xDE30, value);
        ata.writeRegister(static_cast<uint16_t>(0xDE20 + index), 0xEE);
    }
    void command(uint8_t value) { setRegister(7, value); }
    uint8_t status() { return static_cast<uint8_t>(ata.readRegister(0xDE27)); }
    uint8_t error() { return static_cast<uint8_t>(ata.readRegister(0xDE21)); }
    void lba(uint32_t address, uint8_t count, int unit = 0) {
        setRegister(2, count);
        setRegister(3, static_cast<uint8_t>(address));
        setRegister(4, static_cast<uint8_t>(address >> 8));
        setRegister(5, static_cast<uint8_t>(address >> 16));
        setRegister(6, static_cast<uint8_t>(0xE0 | (unit << 4) | ((address >> 24) & 0x0F)));
    }
    void chs(uint16_t cylinder, uint8_t head, uint8_t sector, uint8_t count, int unit = 0) {
        setRegister(2, count);
        setRegister(3, sector);
        setRegister(4, static_cast<uint8_t>(cylinder));
        setRegister(5, static_cast<uint8_t>(cylinder >> 8));
        setRegister(6, static_cast<uint8_t>(0xA0 | (unit << 4) | (head & 0x0F)));
    }
    std::vector<uint8_t> readBlock() {
        std::vector<uint8_t> block;
        for (int word = 0; word < 256; ++word) {
            block.push_back(static_cast<uint8_t>(ata.readRegister(0xDE20)));
            block.push_back(static_cast<uint8_t>(ata.readRegister(0xDE31)));
        }
        return block;
    }
    void writeBlock(const std::vector<uint8_t>& block) {
        for (size_t i = 0; i + 1 < block.size(); i += 2) {
            ata.writeRegister(0xDE30, block[i]);
            ata.writeRegister(0xDE31, block[i + 1]);
            ata.writeRegister(0xDE20, 0xEE);
        }
    }
};

// The untagged payload a part writes inside the cartridge's chunk, and reading it back.
template <class Part>
std::vector<uint8_t> savePayload(const Part& part) {
    StateWriter writer(1);
    part.saveState(writer);
    return writer.buffer();
}

template <class Part>
bool loadPayload(Part& part, std::vector<uint8_t> bytes) {
    StateReader reader;
    reader.loadBuffer(std::move(bytes));
    return part.loadState(reader);
}
