#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iec/D1571.h"
#include "tests/iec/DriveMachineSupport.h"
#include "tests/iec/DriveRomSupport.h"

namespace {

// The 1571's serial VIA and GCR controller are wired as the 1541's, so the project's 1541 test ROM,
// its two halves joined into one 16 KB image, serves LOAD from a 1571 too (at 1 MHz: its delay
// loops are timed for that clock).
std::string joinedRom(const ScratchDir& dir) {
    std::vector<uint8_t> rom = fileBytesOf(DriveMachine::testRom("lo"));
    const std::vector<uint8_t> hi = fileBytesOf(DriveMachine::testRom("hi"));
    rom.insert(rom.end(), hi.begin(), hi.end());
    const std::string path = dir.file("1571.rom");
    writeFileBytes(path, rom);
    return path;
}

TEST(Drive1571Load, FileLoadsAsDevicesEightAndNine) {
    const std::vector<uint8_t> image = fileBytesOf(DriveMachine::testDisk());
    // "ROMEO & JULIET": 702 bytes from 17/0, loaded at $0801.
    std::vector<uint8_t> file;
    for (uint8_t track = 17, sector = 0; track != 0;) {
        size_t offset = 0;
        for (unsigned t = 1; t < track; ++t) offset += t < 18 ? 21 : t < 25 ? 19 : t < 31 ? 18 : 17;
        const uint8_t* block = image.data() + (offset + sector) * 256;
        file.insert(file.end(), block + 2, block + (block[0] != 0 ? 256 : size_t(block[1]) + 1));
        track = block[0];
        sector = block[1];
    }
    ASSERT_EQ(file.size(), 704u);
    for (int device : {8, 9}) {
            SCOPED_TRACE("device " + std::to_string(device));
            ScratchDir dir;
            DriveMachine machine(dir);
            machine.computer->set1571Rom(joinedRom(dir));
            ASSERT_GT(machine.bootToReady(), 0);
            machine.parts().mediaManager->disks.attachDisk(device, 2, machine.diskPath);
            auto* drive = dynamic_cast<D1571*>(machine.parts().drives[size_t(device)].get());
            ASSERT_NE(drive, nullptr);
            machine.type("LOAD\"ROMEO & JULIET\"," + std::to_string(device) + ",1");
            ASSERT_TRUE(machine.waitFor("READY.", 4000)) << machine.screen();
            EXPECT_EQ(machine.screen().find("ERROR"), std::string::npos) << machine.screen();
            Memory& memory = *machine.parts().memory;
            // BASIC relinks the lines after a load: their link fields may differ.
            for (size_t line = 2, next = 0; line + 1 < file.size(); line = next) {
                next = line + 4;
                while (next < file.size() && file[next] != 0) ++next;
                ++next;
                for (size_t i = line + 2; i < next && i < file.size(); ++i)
                    ASSERT_EQ(memory.dmaRead(uint16_t(0x0801 + i - 2)), file[i]) << "byte " << i - 2;
            }
    }
}

}  // namespace
