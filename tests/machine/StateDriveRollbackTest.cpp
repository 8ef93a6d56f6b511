// A refused save state must not leave behind the drives or disks that its media record names: they
// go in only once the whole file was taken. Run with the project's 1541 test ROM configured, so the
// drives really start.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "iec/Drive.h"
#include "iec/IECBUS.h"
#include "machine/MediaManager.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/machine/StateTestSupport.h"
#include "tests/support/TestData.h"

namespace {

namespace fs = std::filesystem;

void useTestDriveRom(BootedMachine& machine) {
    const std::string roms = BRINVALE_TEST_ROM_DIR;
    machine.computer->set1541LoRom(roms + "/1541-test-lo.bin");
    machine.computer->set1541HiRom(roms + "/1541-test-hi.bin");
}

std::string copyOfTestDisk(const ScratchDir& dir, const std::string& name) {
    const std::string path = dir.file(name);
    fs::copy_file(TestData::path("media/testdisk.d64"), path);
    return path;
}

TEST(StateDriveRollback, RefusedStateLeavesDrivesAndDisksAsTheyWere) {
    ScratchDir dir;
    const std::string theirs8 = copyOfTestDisk(dir, "theirs8.d64");
    const std::string theirs9 = copyOfTestDisk(dir, "theirs9.d64");
    const std::string mine9 = copyOfTestDisk(dir, "mine9.d64");

    // The file: drives 8 and 9, each with a disk of its own.
    BootedMachine source("PAL");
    useTestDriveRom(source);
    MediaManager& sourceMedia = *source.parts().mediaManager;
    sourceMedia.disks.attachDisk(8, 1, theirs8);
    sourceMedia.disks.attachDisk(9, 1, theirs9);
    ASSERT_NE(source.parts().drives[8], nullptr) << sourceMedia.lastMessage;
    ASSERT_NE(source.parts().drives[9], nullptr) << sourceMedia.lastMessage;
    const StateFile good = StateFile::parse(stateManagerOf(*source.computer).saveToBuffer());
    ASSERT_GE(good.indexOf("MED0"), 0);

    struct Case {
        const char* name;
        std::function<void(StateFile&)> damage;
    };
    const Case cases[] = {
        {"a bad chunk after the media record",
         [](StateFile& f) { f.chunks.push_back({"REU0", {0x63, 0, 0, 0}}); }},
        {"the media record before a bad processor chunk",
         [](StateFile& f) {
             std::swap(f.chunks[size_t(f.indexOf("MED0"))], f.chunks[size_t(f.indexOf("CPU0"))]);
             f.chunks[size_t(f.indexOf("CPU0"))].payload.resize(2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateFile file = good;
        c.damage(file);

        // The machine: no drive 8, and its own disk in drive 9.
        BootedMachine target("PAL");
        useTestDriveRom(target);
        MediaManager& media = *target.parts().mediaManager;
        media.disks.attachDisk(9, 1, mine9);
        Drive* drive9 = target.parts().drives[9].get();
        ASSERT_NE(drive9, nullptr) << media.lastMessage;
        target.session->runFrame();
        // Drive 9 talks: putting the disks back ends every talk, and the refused load must not.
        target.parts().iecBus->commands.talk(9);
        StateManager& manager = stateManagerOf(*target.computer);
        const std::vector<uint8_t> before = manager.saveToBuffer();

        EXPECT_FALSE(manager.loadFromBuffer(file.build(), c.name));
        EXPECT_NE(manager.lastError().find("left as it was"), std::string::npos) << manager.lastError();
        EXPECT_EQ(target.parts().drives[8], nullptr) << "a drive the refused file created stayed";
        EXPECT_EQ(target.parts().iecBus->devices.count(8), 0u);
        EXPECT_EQ(target.parts().drives[9].get(), drive9);
        EXPECT_TRUE(drive9->hasDisk());
        EXPECT_EQ(drive9->mountedImagePath(), mine9);
        EXPECT_EQ(differingChunks(manager.saveToBuffer(), before), "");
        EXPECT_EQ(target.parts().iecBus->snapshot().talkerDevice, 9);
    }

    // The same file undamaged brings both drives with their disks.
    BootedMachine target("PAL");
    useTestDriveRom(target);
    StateManager& manager = stateManagerOf(*target.computer);
    ASSERT_TRUE(manager.loadFromBuffer(good.build())) << manager.lastError();
    ASSERT_NE(target.parts().drives[8], nullptr);
    ASSERT_NE(target.parts().drives[9], nullptr);
    EXPECT_EQ(target.parts().drives[8]->mountedImagePath(), theirs8);
    EXPECT_EQ(target.parts().drives[9]->mountedImagePath(), theirs9);
}

}  // namespace
