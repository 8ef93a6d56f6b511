#include "board/ProgramPlacement.h"

std::string ProgramPlacement::refusal(uint16_t start, size_t length) {
    return fits(start, length) ? std::string() : std::string(kTooLarge);
}
