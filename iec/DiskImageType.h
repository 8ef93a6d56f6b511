#pragma once

#include <cstdint>

// The disk-image kinds the system knows by extension; only the 1541 takes a G64.
enum class DiskImageType : uint8_t { D64 = 0, D71 = 1, D81 = 2, G64 = 3, Other = 4 };
