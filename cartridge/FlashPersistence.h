#pragma once

#include <string>

class CartridgeMapper;

// Where a cartridge's flash, EEPROM or clock is kept between runs, and how it is written so that a
// failed write never costs the previous file.
class FlashPersistence {
public:
    // The persistence file beside an image: its name with the extension ".cartpersist".
    static std::string pathFor(const std::string& crtPath);
    // Has `owner` write its data to `path` through a temporary file renamed over it; false with the
    // reason in `error`, the previous file kept.
    static bool write(CartridgeMapper& owner, const std::string& path, std::string& error);
};
