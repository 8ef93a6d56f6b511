/*
 * Writes a drive's RAM and last bus value to a saved state and reads them back in the same order,
 * checking version and size on the way.
 */
#include "iec/DriveRamPayload.h"

#include <algorithm>
#include <vector>

#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"

void DriveRamPayload::save(StateWriter& writer, const uint8_t* ram, size_t size, uint8_t lastBusValue) {
    writer.writeU32(1);
    writer.writeU32(uint32_t(size));
    writer.writeByteVector(std::vector<uint8_t>(ram, ram + size));
    writer.writeU8(lastBusValue);
}

bool DriveRamPayload::load(StateReader& reader, uint8_t* ram, size_t size, uint8_t& lastBusValue) {
    uint32_t version = 0, stored = 0;
    std::vector<uint8_t> bytes;
    uint8_t bus = 0;
    if (!reader.readU32(version) || version != 1 || !reader.readU32(stored)) return false;
    if (stored != size) return reader.refuse("drive RAM size", stored);
    if (!reader.readByteVector(bytes)) return false;
    // The copy below writes as many bytes as the vector holds, so this check on its real length
    // keeps it inside `ram`.
    if (bytes.size() != size) return reader.refuse("drive RAM size", int64_t(bytes.size()));
    if (!reader.readU8(bus)) return false;
    std::copy(bytes.begin(), bytes.end(), ram);
    lastBusValue = bus;
    return true;
}
