#pragma once

#include "VicFixture.h"

// A PAL chip drawing into a headless IO; the screen is at $0400, characters in the character ROM.
struct RenderRig : VicPixelRig {
    RenderRig() {
        vic.writeRegister(0xD020, 2);
        vic.writeRegister(0xD021, 6);
    }

    // The colours of pixels [from, to] as one run, or -1 when they differ.
    int run(int from, int to, int line) const {
        int first = pixel(from, line);
        for (int x = from; x <= to; ++x)
            if (pixel(x, line) != first) return -1;
        return first;
    }
    void setChar(int code, uint8_t pattern) {
        for (int i = 0; i < 8; ++i) memory.charRom[size_t(code * 8 + i)] = pattern;
    }
    void setSprite(int s, int x, int y, uint8_t pointer, uint8_t colour) {
        vic.writeRegister(0xD000 + 2 * unsigned(s), uint8_t(x));
        vic.writeRegister(0xD001 + 2 * unsigned(s), uint8_t(y));
        if (x > 255) vic.writeRegister(0xD010, uint8_t(vic.registers.d010 | (1 << s)));
        vic.writeRegister(0xD027 + unsigned(s), colour);
        memory.ram[0x07F8 + size_t(s)] = pointer;
    }
    void fillSpriteBlock(uint8_t pointer, uint8_t b0, uint8_t b1, uint8_t b2) {
        for (int k = 0; k < 21; ++k) {
            memory.ram[size_t(pointer) * 64 + size_t(3 * k)] = b0;
            memory.ram[size_t(pointer) * 64 + size_t(3 * k + 1)] = b1;
            memory.ram[size_t(pointer) * 64 + size_t(3 * k + 2)] = b2;
        }
    }
};

constexpr int kLine = 100; // row 6 of the text screen (lines 99-106), rc 1
