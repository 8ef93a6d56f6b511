#pragma once

#include <array>
#include <cstdint>

// The registers the processor writes and the chip's units read, as they stand now. The latches the
// chip sets itself live in their units: the collision registers ($D01E/$D01F) in VicCollisions, the
// interrupt registers and the raster compare ($D012, $D011 bit 7) in VicInterrupts, the light-pen
// position ($D013/$D014) in VicLightPen. What a register held earlier in the line is VicRegisterLog's.
struct VicRegisterFile {
    std::array<uint8_t, 8> spriteX{};
    std::array<uint8_t, 8> spriteY{};
    uint8_t d010 = 0;    // bit 8 of each sprite's X
    uint8_t d011 = 0x1B; // bits 0-6; bit 7 is the raster compare's bit 8
    uint8_t d015 = 0;
    uint8_t d016 = 0x08; // the whole written byte
    uint8_t d017 = 0;
    uint8_t d018 = 0x14;
    uint8_t d01b = 0;
    uint8_t d01c = 0;
    uint8_t d01d = 0;
    std::array<uint8_t, 15> colors{}; // $D020-$D02E as nibbles
};
