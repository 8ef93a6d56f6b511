#pragma once

// Writes a sector through a 1541 running the project's test ROM, as the DOS does: through the head,
// the drive's own copy of the disk, and its write-back. For tests of who writes which image file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "iec/D1541.h"
#include "iec/D1541Memory.h"
#include "tests/machine/MachineTestSupport.h"

// The offset of a track's sector in a D64 image.
inline size_t d64Offset(unsigned track, unsigned sector) {
    size_t blocks = 0;
    for (unsigned i = 1; i < track; ++i) blocks += i < 18 ? 21 : i < 25 ? 19 : i < 31 ? 18 : 17;
    return (blocks + sector) * 256;
}

inline std::vector<uint8_t> sectorPattern(uint8_t seed) {
    std::vector<uint8_t> data(256);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(seed + i * 7);
    return data;
}

// The drive's test ROM writes the pattern of `seed` to the sector, as the DOS does, through the head.
inline void writeThroughDrive(BootedMachine& machine, int device, uint8_t track, uint8_t sector, uint8_t seed) {
    auto* drive = dynamic_cast<D1541*>(machine.parts().drives[size_t(device)].get());
    ASSERT_NE(drive, nullptr) << "no 1541 as drive " << device;
    D1541Memory& map = drive->memoryMap();
    for (int frame = 0; frame < 10; ++frame) machine.session->runFrame();
    const std::vector<uint8_t> data = sectorPattern(seed);
    std::copy(data.begin(), data.end(), map.ram.begin() + 0x300);
    map.ram[0x281] = track;
    map.ram[0x282] = sector;
    map.ram[0x283] = 0;
    map.ram[0x280] = 0x57;
    for (int frame = 0; frame < 500 && map.ram[0x283] == 0; ++frame) machine.session->runFrame();
    ASSERT_EQ(map.ram[0x283], 1) << "drive " << device << " did not finish its write";
}

inline bool holdsPattern(const std::vector<uint8_t>& image, unsigned track, unsigned sector, uint8_t seed) {
    const size_t at = d64Offset(track, sector);
    const std::vector<uint8_t> pattern = sectorPattern(seed);
    return image.size() >= at + 256 && std::equal(pattern.begin(), pattern.end(), image.begin() + long(at));
}
