#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/CIA2.h"
#include "cpu/CPU.h"
#include "iec/D1541.h"
#include "iec/IECBUS.h"
#include "machine/QuietDrive.h"
#include "tests/differential/DriveRomHalves.h"

namespace {

constexpr uint32_t kPalClock = 985248;

// A drive that only counts the drive cycles it is given.
class CountingDrive : public QuietDrive {
public:
    explicit CountingDrive(uint32_t multiplier) : multiplier(multiplier) {}
    uint32_t clockMultiplier() const override { return multiplier; }
    double clockHz() const override { return 1000000.0 * multiplier; }
    void tick(uint32_t cycles) override { ran += cycles; }
    uint32_t multiplier;
    uint64_t ran = 0;
};

// One emulated PAL second in steps of 1 to 7 machine cycles, as the processor takes them.
void runOnePalSecond(IECBUS& bus) {
    bus.driveClock.setC64ClockHz(kPalClock);
    uint32_t done = 0;
    for (uint32_t step = 0; done < kPalClock; ++step) {
        const uint32_t cycles = std::min<uint32_t>(1 + step % 7, kPalClock - done);
        bus.tick(cycles);
        done += cycles;
    }
}

TEST(DriveClocking, A1541RunsOneEmulatedSecond) {
    DriveRomHalves rom("loopdrive");
    ASSERT_TRUE(rom.ready());
    IECBUS bus;
    D1541 drive(8, rom.lo(), rom.hi());
    bus.attach(8, &drive);
    drive.reset();
    const uint32_t before = drive.cpu()->totalCycles;
    runOnePalSecond(bus);
    bus.catchUp();  // a lone drive may run behind the machine until the lines are next touched
    const uint32_t ran = drive.cpu()->totalCycles - before;
#ifdef BRINVALE_EARLY
    EXPECT_EQ(ran, kPalClock);  // the machine clock
#else
    EXPECT_NEAR(double(ran), 1000000.0, 8.0);  // the drive's own clock
#endif
    bus.detach(8);
}

TEST(DriveClocking, A1581RunsTwiceThe1541) {
    IECBUS bus;
    CountingDrive fast(2);
    CountingDrive slow(1);
    bus.attach(8, &fast);
    bus.attach(9, &slow);
    runOnePalSecond(bus);
#ifdef BRINVALE_EARLY
    EXPECT_EQ(fast.ran, 2u * kPalClock);
    EXPECT_EQ(slow.ran, kPalClock);
#else
    EXPECT_NEAR(double(fast.ran), 2000000.0, 2.0);
    EXPECT_NEAR(double(slow.ran), 1000000.0, 2.0);
#endif
}

// CIA2 on a bus of its own, both reset.
struct Cia2OnBus {
    Cia2OnBus() {
        cia2.iecBus = &bus;
        bus.cia2 = &cia2;
        cia2.reset();
        bus.reset();
    }
    IECBUS bus;
    CIA2 cia2;
};

// A lone drive that pulls DATA once it has run 100 of its cycles. It lets the bus run it behind the
// machine, so only the machine's look at the lines brings it up to date.
class LateDataPuller : public QuietDrive {
public:
    bool runsDeferred() const override { return true; }
    uint32_t clockMultiplier() const override { return 2; }
    double clockHz() const override { return 2000000.0; }
    void tick(uint32_t cycles) override {
        ran += cycles;
        if (ran >= 100) bus->setPeripheralData(this, true);
    }
    IECBUS* bus = nullptr;
    uint64_t ran = 0;
};

// Reading port A is such a look: the drive's pull made in the steps before the read is seen by it.
TEST(DriveClocking, ReadingPortASeesWhatALoneDriveDidUpToTheRead) {
    Cia2OnBus rig;
    IECBUS& bus = rig.bus;
    LateDataPuller drive;
    drive.bus = &bus;
    bus.attach(8, &drive);
    bus.driveClock.setC64ClockHz(kPalClock);
    for (int step = 0; step < 20; ++step) bus.tick(4);  // 80 machine cycles, about 160 drive cycles
    EXPECT_EQ(rig.cia2.readRegister(0xDD00) & 0x80, 0);
    EXPECT_NEAR(double(drive.ran), 160.0, 2.0);
}

// A device that pulls DATA and is then detached leaves DATA released, and CIA2 hears it.
TEST(DriveClocking, DetachingADataPullerReleasesData) {
    Cia2OnBus rig;
    IECBUS& bus = rig.bus;
    CIA2& cia2 = rig.cia2;
    QuietDrive drive;
    bus.attach(9, &drive);
    bus.setPeripheralData(&drive, true);
    const bool& ciaSeesData = cia2.decoder.dataAsserted;
    EXPECT_FALSE(bus.dataLevel);
    EXPECT_TRUE(ciaSeesData);
    bus.detach(9);
    EXPECT_TRUE(bus.dataLevel);
    EXPECT_FALSE(ciaSeesData);
    // Detaching a number with no device, or attaching under a number in use, changes nothing.
    bus.detach(9);
    QuietDrive other;
    bus.attach(8, &drive);
    bus.attach(8, &other);
    EXPECT_EQ(bus.devices.find(8), &drive);
    EXPECT_NE(other.deviceNumber, 8);
}

}  // namespace
