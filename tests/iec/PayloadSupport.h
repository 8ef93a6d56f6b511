#pragma once

#include <cstdint>
#include <vector>

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

// The untagged payload a chip writes inside its drive's chunk, and loading such bytes back.
template <typename Chip>
std::vector<uint8_t> payloadOf(const Chip& chip) {
    StateWriter writer;
    chip.saveState(writer);
    return writer.buffer();
}

template <typename Chip>
bool loadPayload(Chip& chip, const std::vector<uint8_t>& bytes) {
    StateReader reader;
    reader.loadBuffer(bytes);
    return chip.loadState(reader);
}
