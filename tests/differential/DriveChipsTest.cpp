#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/CPU.h"
#include "iec/D1541.h"
#include "iec/GCRCodec.h"
#include "machine/MachineTestSupport.h"
#include "machine/MediaManager.h"
#include "tests/differential/DriveRomHalves.h"
#include "tests/support/TestData.h"

// The drive chips as drive programs see them: small 1541 ROMs the tests assemble, run by the drive's
// own processor, in both programs.

namespace {

#ifdef BRINVALE_EARLY
constexpr bool kEarly = true;
#else
constexpr bool kEarly = false;
#endif

std::string testDisk() { return TestData::path("media/testdisk.d64"); }

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> assembled(const std::string& stem) { return fileBytes(std::string(BRINVALE_ASM_DIR) + "/" + stem + ".prg"); }

// The C64 pulls and releases CLK through $DD00; a 1541 whose ROM echoes CLK onto DATA through VIA 1
// answers every change, and the C64 reads DATA back: low while it pulls CLK, high after.
TEST(DriveChips, A1541EchoesClkOntoDataForTheC64) {
    DriveRomHalves rom("echodrive");
    ASSERT_TRUE(rom.ready());
    BootedMachine machine("PAL");
    ASSERT_GT(machine.bootToReady(), 0);
    machine.computer->set1541LoRom(rom.lo());
    machine.computer->set1541HiRom(rom.hi());
    machine.parts().mediaManager->disks.attachDisk(8, 1, testDisk());
    ASSERT_NE(machine.parts().drives[8], nullptr);
    ASSERT_TRUE(machine.startPrg(assembled("clktoggle")));
    const auto ram = [&machine](uint16_t address) { return machine.parts().memory->ram[address]; };
    machine.parts().memory->ram[0xC0FF] = 0;
    for (int frame = 0; frame < 20 && ram(0xC0FF) != 32; ++frame) machine.session->runFrame();
    ASSERT_EQ(ram(0xC0FF), 32);
    for (uint16_t i = 0; i < 32; ++i) EXPECT_EQ(ram(uint16_t(0xC100 + i)), (i & 1) ? 0x80 : 0x00) << "sample " << i;
}

// After every SYNC the drive stores the ten bytes that follow, each taken when byte ready sets V
// through SO; among them is a sector header of track 18 carrying the disk's ID.
TEST(DriveChips, A1541CatchesTrack18HeadersAfterSync) {
    DriveRomHalves rom("gcrdrive");
    ASSERT_TRUE(rom.ready());
    D1541 drive(8, rom.lo(), rom.hi());
    ASSERT_TRUE(drive.loadDisk(testDisk()));
    drive.tick(500000);
    D1541Memory& map = drive.memoryMap();
    ASSERT_EQ(map.ram[0x10], 32) << "32 records after 32 syncs";

    const std::vector<uint8_t> image = fileBytes(testDisk());
    const size_t bam = 17 * 21 * 256;  // track 18, sector 0
    ASSERT_GT(image.size(), bam + 0xA4);
    int headers = 0;
    std::vector<int> sectors;
    for (int record = 0; record < 32; ++record) {
        const uint8_t* gcr = &map.ram[size_t(0x300 + 16 * record)];
        uint8_t plain[8];
        if (!GCRCodec::decodeGroup(gcr, plain) || !GCRCodec::decodeGroup(gcr + 5, plain + 4) || plain[0] != 0x08) continue;
        ++headers;
        EXPECT_EQ(plain[3], 18) << "record " << record;
        EXPECT_EQ(plain[5], image[bam + 0xA2]) << "first ID byte, record " << record;
        EXPECT_EQ(plain[4], image[bam + 0xA3]) << "second ID byte, record " << record;
        EXPECT_EQ(plain[1], uint8_t(plain[2] ^ plain[3] ^ plain[4] ^ plain[5])) << "record " << record;
        sectors.push_back(plain[2]);
    }
    EXPECT_GE(headers, 15) << "every other record is a header";
    for (size_t i = 1; i < sectors.size(); ++i) EXPECT_EQ(sectors[i], (sectors[i - 1] + 1) % 19) << "in turning order";
}

// VIA 1 timer 1 one-shot with latch 3, started once: the earlier VIA flags again at each pass through
// zero (65536 cycles later), the current one only once.
TEST(DriveChips, OneShotTimer1FlagsIn100000Cycles) {
    DriveRomHalves rom("timerdrive");
    ASSERT_TRUE(rom.ready());
    D1541 drive(8, rom.lo(), rom.hi());
    drive.tick(100000);
    EXPECT_EQ(drive.memoryMap().ram[0x10], kEarly ? 2 : 1);
}

}  // namespace
