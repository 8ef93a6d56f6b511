#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iec/IECBUS.h"
#include "machine/QuietDrive.h"

namespace {

// Records each call of its run operation in a shared log.
class LoggingDrive : public QuietDrive {
public:
    LoggingDrive(std::vector<std::string>* log, std::string name, uint32_t multiplier)
        : log(log), name(std::move(name)), multiplier(multiplier) {}
    uint32_t clockMultiplier() const override { return multiplier; }
    void tick(uint32_t cycles) override { log->push_back(name + ":" + std::to_string(cycles)); }
    std::vector<std::string>* log;
    std::string name;
    uint32_t multiplier;
};

// Each step runs every drive once for its whole share, in ascending device number, whatever order
// they were attached in; a peripheral that is no drive takes part in the lines but is never run.
TEST(SerialBusClocking, EachDriveRunsItsShareOncePerStepInDeviceOrder) {
    std::vector<std::string> log;
    IECBUS bus;
    LoggingDrive d1541(&log, "1541", 1);
    LoggingDrive d1581(&log, "1581", 2);
    bus.attach(9, &d1541);
    bus.attach(8, &d1581);
    bus.tick(7);
    bus.tick(1);
    EXPECT_EQ(log, (std::vector<std::string>{"1581:14", "1541:7", "1581:2", "1541:1"}));
}

TEST(SerialBusClocking, TheBaseDriveRunsAtTheMachineClock) {
    QuietDrive drive;
    EXPECT_EQ(drive.clockMultiplier(), 1u);
}

}  // namespace
