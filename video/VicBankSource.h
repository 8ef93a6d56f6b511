#pragma once

#include <cstdint>

// Which 16K bank the video chip sees: two port lines of a CIA on the mainboard select it. The chip
// owns this interface so that it needs nothing from board/; board/CIA2 implements it. Read once a
// line (when the line's bank is latched, in its first cycle), never per fetch.
class VicBankSource {
public:
    virtual ~VicBankSource() = default;
    virtual uint16_t vicBankBase() const = 0;
};

// The bank `source` selects; bank 0 without one.
inline uint16_t vicBankOf(const VicBankSource* source) { return source ? source->vicBankBase() : 0; }
