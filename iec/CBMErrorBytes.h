#pragma once

#include <cstdint>

class CBMBlocks;

// The error bytes an image may keep after its sector data, one per block in block order: $01 or
// $00 for none, $02-$0B for DOS errors 20-29. An image keeps them all or none; its size tells.
class CBMErrorBytes {
public:
    // The block's error byte; 0 when the image keeps none or the block lies outside it.
    static uint8_t of(const CBMBlocks& image, uint8_t track, uint8_t sector);
};
