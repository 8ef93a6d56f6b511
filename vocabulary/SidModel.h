#pragma once

#include <cstdint>
#include <string_view>

// The SID chip fitted to the machine. The numeric values are stored in save states.
enum class SidModel : int32_t { MOS6581 = 0, MOS8580 = 1 };

// "8580" and "MOS8580" select the 8580; every other text selects the 6581.
inline SidModel sidModelFromText(std::string_view text) {
    return (text == "8580" || text == "MOS8580") ? SidModel::MOS8580 : SidModel::MOS6581;
}
