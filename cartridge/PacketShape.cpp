/*
 * Describes which load addresses and sizes a chip packet may have, tests packets against that, and
 * words it as text. The modifiers return changed copies, so they can be chained and leave the
 * original shape as it was.
 */
#include "cartridge/PacketShape.h"

#include "diagnostics/TraceText.h"

std::string PacketShape::addressText(uint32_t value) {
    std::string text = "$";
    TraceText::appendHex(text, value, 4);
    return text;
}

// 8192 gives "8 KB"; 1536 and 0 are given in bytes.
std::string PacketShape::sizeText(uint32_t size) {
    return size % 1024 == 0 && size != 0 ? std::to_string(size / 1024) + " KB" : std::to_string(size) + " bytes";
}

PacketShape PacketShape::inBanks(uint16_t first, uint16_t count) const {
    PacketShape shape = *this;
    shape.firstBank = first;
    shape.bankCount = count;
    return shape;
}

PacketShape PacketShape::inEveryBank() const {
    PacketShape shape = *this;
    shape.everyBank = true;
    return shape;
}

PacketShape PacketShape::repeating() const {
    PacketShape shape = *this;
    shape.repeats = true;
    return shape;
}

// A repeating 2 KB ROM with load address $8000 fits at $8000, $8800, $9000 and $9800. Its
// `minSize` must be at least 1, as smallRom gives, or a size of 0 would reach the modulo.
bool PacketShape::fits(uint16_t address, size_t size) const {
    if (size < minSize || size > maxSize) return false;
    if (!repeats) return address == loadAddress;
    const bool powerOfTwo = (size & (size - 1)) == 0;
    return powerOfTwo && address >= loadAddress && address - loadAddress < kWindowSize &&
           (address - loadAddress) % size == 0;
}

std::string PacketShape::describe() const {
    const std::string at = addressText(loadAddress);
    if (repeats) return "up to " + sizeText(maxSize) + " (a power of two) in " + at + "-" +
                        addressText(loadAddress + kWindowSize - 1);
    const std::string size = minSize == maxSize ? sizeText(maxSize)
                             : minSize <= 1     ? "up to " + sizeText(maxSize)
                                                : sizeText(minSize) + " to " + sizeText(maxSize);
    return size + " at " + at;
}
