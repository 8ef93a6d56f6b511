/*
 * Places a whole program or nothing: refusal and place rest on the same range test.
 */
#include "board/ProgramPlacement.h"

#include "board/Memory.h"

std::string ProgramPlacement::refusal(uint16_t start, size_t length) {
    return fits(start, length) ? std::string() : std::string(kTooLarge);
}

void ProgramPlacement::place(Memory& memory, uint16_t start, std::span<const uint8_t> bytes, bool throughProcessor) {
    // A misfit leaves memory untouched and is not reported here; refusal supplies the words.
    if (!fits(start, bytes.size())) return;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint16_t address = static_cast<uint16_t>(start + i);
        if (throughProcessor)
            memory.write(address, bytes[i]);
        else
            memory.pokeRam(address, bytes[i]);
    }
}
