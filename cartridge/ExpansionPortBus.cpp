/*
 * Sets up the three cartridge windows as zeroed 8192-byte buffers and reads them with a bounds
 * check. The check uses the buffer's present size, since the vectors are public: at the initial
 * size offset 8191 is the last valid one and 8192 throws.
 */
#include "cartridge/ExpansionPortBus.h"

#include <stdexcept>

namespace {

uint8_t checkedRead(const std::vector<uint8_t>& buffer, size_t offset, const char* message) {
    if (offset >= buffer.size()) {
        throw std::runtime_error(message);
    }
    return buffer[offset];
}

}  // namespace

ExpansionPortBus::ExpansionPortBus()
    : cartLo(cartWindowSize, 0), cartHi(cartWindowSize, 0), cartHiE000(cartWindowSize, 0) {}

uint8_t ExpansionPortBus::readCartridgeRom(uint16_t offset, int window) const {
    switch (window) {
        case 0: return checkedRead(cartLo, offset, "Error: Attempt to read past end of cartridge lo");
        case 1: return checkedRead(cartHi, offset, "Error: Attempt to read past end of cartridge hi");
        case 2: return checkedRead(cartHiE000, offset, "Error: Attempt to read past end of cartridge hi e000");
        default: return 0xFF;
    }
}
