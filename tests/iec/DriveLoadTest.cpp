#include <gtest/gtest.h>

#include <string>

#include "tests/iec/DriveMachineSupport.h"

namespace {

TEST(DriveLoad, WithoutADriveTheKernalReportsDeviceNotPresent) {
    ScratchDir dir;
    DriveMachine machine(dir);
    ASSERT_GT(machine.bootToReady(), 0);
    machine.type("LOAD\"$\",8");
    EXPECT_TRUE(machine.waitFor("?DEVICE NOT PRESENT", 600)) << machine.screen();
    EXPECT_NE(machine.screen().find("SEARCHING FOR $"), std::string::npos) << machine.screen();
}

TEST(DriveLoad, DirectoryListsTheTestDisk) {
    ScratchDir dir;
    DriveMachine machine(dir);
    ASSERT_GT(machine.bootToReady(), 0);
    machine.parts().mediaManager->attachDisk(8, 1, machine.diskPath);
    ASSERT_NE(machine.drive(), nullptr);
    machine.type("LOAD\"$\",8");
    ASSERT_TRUE(machine.waitFor("READY.", 3000)) << machine.screen();
    machine.type("LIST");
    ASSERT_TRUE(machine.waitFor("BLOCKS FREE", 600)) << machine.screen();
    const std::string screen = machine.screen();
    EXPECT_NE(screen.find("\"TEST DISK       \" 00 2A"), std::string::npos) << screen;
    EXPECT_NE(screen.find("3    \"ROMEO & JULIET\"   PRG"), std::string::npos) << screen;
    EXPECT_NE(screen.find("1    \"TEST\"             PRG"), std::string::npos) << screen;
    EXPECT_NE(screen.find("660 BLOCKS FREE."), std::string::npos) << screen;
}

}  // namespace
