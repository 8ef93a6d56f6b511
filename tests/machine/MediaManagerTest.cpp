/*
 * Calls the media manager of a headless Computer directly, without an emulation session, and
 * checks which disk requests take effect and how refusals are reported. Outcomes are read from
 * stderr, from lastMessage and from the drive slots, which are indexed by device number. Where a
 * test needs a drive to be present, it puts a QuietDrive straight into a slot, so no drive ROM is
 * involved.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <filesystem>

#include "program/Computer.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/machine/QuietDrive.h"

namespace {

// Models 1, 2 and 3 are the 1541, 1571 and 1581; 0 and 4 lie outside the range and fit nothing. A
// 1571 also takes a D64, while a 1581 does not. The extension has to match as a whole, so both the
// shorter ".d6" and the longer ".d641" are refused.
TEST(MediaDrives, ImageFitsDriveByModelAndLowerCaseExtension) {
    const struct {
        int model;
        const char* extension;
        bool fits;
    } cases[] = {
        {1, ".d64", true},  {1, ".g64", true},  {2, ".d71", true},  {3, ".d81", true},  {2, ".D64", true},
        {1, ".d71", false}, {3, ".d64", false}, {1, ".d6", false},  {1, ".d641", false}, {0, ".d64", false},
        {4, ".d81", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriveBay::imageFitsDrive(c.model, c.extension), c.fits) << c.model << " " << c.extension;
}

// Without drive ROMs (none are configured here) a request says why it failed and changes nothing
// but the blank image a fitting Create Blank Disk makes; one outside the devices or without a path is
// ignored.
TEST(MediaDrives, DiskRequestsChangeNothingAndOnlyFittingOnesAnswer) {
    // `answers` means that a message appears on stderr and in lastMessage; `fits` means that a
    // blank image is really written. The silent cases come first because the test does not clear
    // lastMessage between cases: after an answering case, an old message could still be there.
    const struct {
        const char* name;
        int device;
        int model;
        const char* file;
        bool answers;
        bool fits;
    } cases[] = {
        {"device 12", 12, 1, "disk.d64", false, false},
        {"device 7", 7, 1, "disk.d64", false, false},
        {"empty path", 8, 1, "", false, false},
        {"1581 image on a 1541", 8, 1, "disk.d81", true, false},
        {"fitting 1541", 8, 1, "disk.D64", true, true},
        {"fitting 1581", 11, 3, "disk.d81", true, true},
    };
    ScratchDir dir;
    Computer computer{Computer::Headless{}};
    MediaManager& media = *computer.components.mediaManager;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty name stays an empty path instead of being joined to the scratch directory, so
        // the request really arrives without one.
        const std::string path = *c.file == 0 ? std::string() : dir.file(c.file);
        for (bool blank : {false, true}) {
            // The capture covers just the request, so output from the checks below is not mistaken
            // for an answer.
            testing::internal::CaptureStderr();
            if (blank)
                media.disks.createBlankDisk(c.device, c.model, path);
            else
                media.disks.attachDisk(c.device, c.model, path);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(!err.empty(), c.answers) << err;
            EXPECT_EQ(media.lastMessage.empty(), !c.answers) << media.lastMessage;
            for (const auto& slot : computer.components.drives) EXPECT_EQ(slot, nullptr);
            EXPECT_EQ(computer.iecResetPending, 0);
            EXPECT_FALSE(media.diskAttached);
            // The attach pass must never create the file, and the blank pass does so just for a
            // fitting model: "disk.d81" on a 1541 leaves nothing behind in either pass.
            EXPECT_EQ(!path.empty() && std::filesystem::exists(path), blank && c.fits) << blank;
            if (blank && c.fits) {
                EXPECT_NE(err.find("the blank disk '" + path + "' was made but is in no drive"), std::string::npos) << err;
                // Removed so that a later request for the same path would again start without the
                // file.
                std::filesystem::remove(path);
            }
        }
    }
}

TEST(MediaDrives, DetachDriveEjectsAndRemovesTheDrive) {
    Computer computer{Computer::Headless{}};
    MediaManager& media = *computer.components.mediaManager;
    computer.components.drives[9] = std::make_unique<QuietDrive>(DriveModel::D1541, false, "");
    testing::internal::CaptureStderr();
    // Device 8 has an empty slot and 12 is no drive device; both calls must stay as silent as the
    // real detach of device 9.
    media.disks.detachDrive(8);
    media.disks.detachDrive(12);
    media.disks.detachDrive(9);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(computer.components.drives[9], nullptr);
    // A drive whose disk stays in (its save failed) is kept.
    computer.components.drives[10] = std::make_unique<QuietDrive>(DriveModel::D1541, true, "/kept.d64");
    media.disks.detachDrive(10);
    EXPECT_NE(computer.components.drives[10], nullptr);
    EXPECT_FALSE(media.lastMessage.empty());
}

TEST(MediaDrives, SnapshotsListDevices8To11FromTheDrivesPresent) {
    Computer computer{Computer::Headless{}};
    computer.components.drives[9] = std::make_unique<QuietDrive>(DriveModel::D1571, true, "/disks/work.d71");
    computer.components.drives[10] = std::make_unique<QuietDrive>(DriveModel::D1581, false, "/stale.d81");
    // Starts with two entries to show that the call sets the list's size: the result is 4 entries,
    // not 2 + 4 = 6.
    std::vector<DriveSnapshot> list(2);
    computer.components.mediaManager->disks.driveSnapshots(list);
    ASSERT_EQ(list.size(), 4u);
    const struct {
        bool present;
        bool disk;
        // Entry i stands for device 8 + i. Device 10 holds no disk, so the path its drive still
        // carries, "/stale.d81", must not show up in the list.
        int model;
        const char* path;
    } expected[] = {{false, false, 0, ""}, {true, true, 2, "/disks/work.d71"}, {true, false, 3, ""},
                    {false, false, 0, ""}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].driveNumber, int(8 + i));
        EXPECT_EQ(list[i].present, expected[i].present);
        EXPECT_EQ(list[i].diskPresent, expected[i].disk);
        EXPECT_EQ(list[i].driveModel, expected[i].model);
        EXPECT_EQ(list[i].imagePath, expected[i].path);
        // Empty slots and the quiet drives alike report no head position.
        EXPECT_EQ(list[i].track, -1);
        EXPECT_EQ(list[i].sector, -1);
    }
    // The menu's status carries the same list.
    const UiStatusSnapshot status = computer.components.uiBridge->buildSnapshot();
    ASSERT_EQ(status.drives.size(), 4u);
    EXPECT_EQ(status.drives[1].imagePath, "/disks/work.d71");
    EXPECT_FALSE(status.drives[3].present);
}

// Operations whose hardware comes later answer and change nothing.
TEST(MediaDrives, CartridgeControlsAndIde64AnswerUntilTheirHardwareExists) {
    Computer computer{Computer::Headless{}};
    MediaManager& media = *computer.components.mediaManager;
    testing::internal::CaptureStderr();
    media.pressCartridgeButton(1);
    media.setCartridgeSwitch(0, 1);
    const std::string err = testing::internal::GetCapturedStderr();
    // Without a cartridge whose mapper has buttons or switches there is nothing to press or move.
    EXPECT_EQ(err, "");
    EXPECT_EQ(media.lastMessage, "");
    // The IDE64 calls refuse through their return value, which is what is checked here; the stderr
    // capture has already ended.
    EXPECT_FALSE(media.ide64.ide64LoadImage(0, "hd.img", false));
    EXPECT_FALSE(media.ide64.ide64CreateImage(0, "hd.img", 1024));
    EXPECT_FALSE(media.ide64.ide64SaveImage(0));
    EXPECT_FALSE(media.ide64.ide64EjectImage(0));
    EXPECT_FALSE(media.cartridgeAttached);
}

}  // namespace
