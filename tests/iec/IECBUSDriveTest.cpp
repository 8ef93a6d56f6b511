/*
 * Runs the serial bus with two probe drives attached at once, to check shared line pulls, taken
 * device numbers, SRQ ownership, clock conversion and the text dump. The fixture links bus and
 * CIA2 to each other, attaches the probes and resets the bus before a test body starts. A pull
 * goes from a probe's setter to the bus, which works out the line level and reports changes back
 * to the probes. Both probes append their id to one shared vector, which shows the order the bus
 * runs them in.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/CIA2.h"
#include "iec/Drive.h"
#include "iec/IECBUS.h"
#include "iec/IECBusReport.h"

namespace {

// A drive that records the order in which the bus runs it and can pull lines on demand.
class ProbeDrive final : public Drive {
public:
    ProbeDrive(std::vector<int>& order, int id, double hz = 1000000.0) : order_(order), id_(id), hz_(hz) {}
    void atnChanged(bool) override {}
    void clkChanged(bool) override {}
    void dataChanged(bool asserted) override { dataReports.push_back(asserted); }
    void reset() override {}
    bool srqAsserted() override { return srq; }
    void setSrqOutput(uint8_t value) override { srq = value != 0; }
    void onListen() override {}
    void onUnlisten() override {}
    void onTalk() override {}
    void onUntalk() override {}
    int onSecondaryAddress(uint8_t) override { return 0; }
    bool hasDisk() const override { return false; }
    void ejectDisk() override {}
    DriveModel driveModel() const override { return DriveModel::D1541; }
    std::string mountedImagePath() const override { return {}; }
    void syncBusLines() override {}
    double clockHz() const override { return hz_; }
    void tick(uint32_t cycles) override {
        ticks += cycles;
        // The cap bounds the shared list while ticks goes on counting, as the clock test runs
        // close to a million cycles.
        if (order_.size() < 64) order_.push_back(id_);
    }
    void flushDisk() override {}

    std::vector<bool> dataReports;
    uint64_t ticks = 0;
    bool srq = false;

private:
    std::vector<int>& order_;
    int id_;
    double hz_;
};

struct TwoDrives : ::testing::Test {
    TwoDrives() : eight(order, 8), nine(order, 9) {
        bus.cia2 = &cia;
        cia.iecBus = &bus;
        // Attached in reverse of number order, so that seeing 8 run before 9 cannot be a result of
        // the attachment order.
        bus.attach(9, &nine);
        bus.attach(8, &eight);
        bus.reset();
    }
    std::vector<int> order;
    IECBUS bus;
    CIA2 cia;
    ProbeDrive eight;
    ProbeDrive nine;
};

TEST_F(TwoDrives, DataStaysLowUntilEveryPullerReleasesAndIsAnnouncedOnce) {
    // The fixture's reset has already reported DATA once, which would put an extra entry ahead of
    // the expected pair.
    eight.dataReports.clear();
    eight.setData(true);
    nine.setData(true);
    EXPECT_FALSE(bus.dataLevel);
    eight.setData(false);
    EXPECT_FALSE(bus.dataLevel) << "drive 9 still pulls";
    nine.setData(false);
    EXPECT_TRUE(bus.dataLevel);
    EXPECT_EQ(eight.dataReports, (std::vector<bool>{true, false})) << "only level changes are announced";
    EXPECT_EQ(bus.snapshot().dataPullCount, 0u);
    eight.setData(true);
    eight.setData(true);
    EXPECT_EQ(bus.snapshot().dataPullCount, 1u) << "a repeated pull is reported once";
}

TEST_F(TwoDrives, AttachKeepsATakenNumberAndDetachDropsThePulls) {
    std::vector<int> other;
    ProbeDrive stranger(other, 10);
    bus.attach(8, &stranger);
    EXPECT_EQ(bus.devices.find(8), &eight);
    EXPECT_EQ(stranger.bus, nullptr) << "the refused device is not touched";
    nine.setClk(true);
    EXPECT_FALSE(bus.clkLevel);
    bus.detach(9);
    EXPECT_TRUE(bus.clkLevel);
    // The drive has already left the bus, so a second detach and a late release must not bring it
    // back.
    nine.detach();
    nine.setClk(false);
    EXPECT_EQ(bus.devices.find(9), nullptr);
}

TEST_F(TwoDrives, SrqBelongsToTheFirstDeviceThatDrivesItWithoutATalker) {
    nine.setSrq(1);
    EXPECT_EQ(bus.commands.talker, &nine);
    EXPECT_FALSE(bus.srqLevel);
    eight.setSrq(1);
    EXPECT_FALSE(eight.srq) << "a device that is not the talker cannot drive SRQ";
    // Set to the opposite of the real level, so only a fresh report can turn it false.
    cia.previousSrqLevel = true;
    bus.tick(0);
    EXPECT_FALSE(cia.previousSrqLevel) << "tick(0) still reports SRQ to CIA2";
}

TEST_F(TwoDrives, EachDriveRunsItsDebtInDeviceOrderAndTheClockRatioHolds) {
    bus.driveClock.setC64ClockHz(985248.0);
    bus.tick(3);
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(order[0], 8);
    EXPECT_EQ(order[1], 9);
    // With the 3 cycles above this makes 985248 C64 cycles, one second at the clock set here, so a
    // 1 MHz drive must have run 1000000 cycles, give or take one.
    bus.tick(985248 - 3);
    EXPECT_NEAR(double(eight.ticks), 1000000.0, 1.0);
    EXPECT_NEAR(double(nine.ticks), 1000000.0, 1.0);
}

TEST_F(TwoDrives, AtnWriteResetsTheCommandStateAndDumpsNameThePulls) {
    bus.commands.talk(8);
    EXPECT_EQ(bus.commands.busState, IECBusState::TALK);
    bus.setC64Lines(false, true, true);
    EXPECT_EQ(bus.commands.busState, IECBusState::ATTENTION);
    bus.setC64Atn(true);
    EXPECT_EQ(bus.commands.busState, IECBusState::IDLE);
    nine.setClk(true);
    const std::string dump = IECBusReport::dumpPhysicalBus(bus);
    EXPECT_NE(dump.find("  Resolved lines: ATN=H  CLK=L  DATA=H  SRQ=H\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  Peripheral drives low: ATN=no (0)  CLK=yes (1)  DATA=no (0)\n"), std::string::npos) << dump;
    // The talker set at the start is still named here: neither ATN edge clears it, only the bus
    // state changes.
    EXPECT_NE(dump.find("  Talker device: 8\n"), std::string::npos) << dump;
}

}  // namespace
