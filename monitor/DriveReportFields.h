#pragma once

// Small formatting pieces the drive reports share.

#include <cstddef>
#include <cstdint>
#include <string>

namespace drive_report {

// The value behind a view pointer, or zero for a pointer the chip left empty.
template <typename T>
T at(const T* p) {
    return p != nullptr ? *p : T{};
}

inline std::string blanks(size_t n) { return std::string(n, ' '); }
inline const char* yn(bool on) { return on ? "Y" : "N"; }
inline const char* lh(bool low) { return low ? "L" : "H"; }
inline const char* bit(bool on) { return on ? "1" : "0"; }

}  // namespace drive_report
