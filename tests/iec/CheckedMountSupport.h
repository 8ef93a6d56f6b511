#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "iec/Disk.h"

// A drive handed the image a menu load has just read and checked mounts that image, not the file
// a second time: mounted from a path with nothing behind it, it holds the image it was handed, and
// keeps nothing of the load beside it.
template <typename DriveModel>
void expectTheMountTakesTheCheckedImage(DriveModel& drive, std::unique_ptr<Disk> checked, const std::string& gone) {
    const Disk* read = checked.get();
    drive.checkedImage = std::move(checked);
    drive.checkedPath = gone;
    drive.mountDisk(gone);
    EXPECT_EQ(drive.disk(), read);
    EXPECT_EQ(drive.mountedImagePath(), gone);
    EXPECT_EQ(drive.checkedImage, nullptr);
}
