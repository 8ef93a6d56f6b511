/*
 * Checks the serial bus at two levels with one logging device at number 8: the electrical lines,
 * and the command calls such as listen and talk. Line changes made by the C64 side or by a device
 * are resolved by the bus, which then notifies CIA2 and the attached device. The device writes
 * each notification and command into one log, so the tests compare both content and order of
 * arrival.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/CIA2.h"
#include "iec/IECBUS.h"
#include "iec/Peripheral.h"

namespace {

// Records line notifications and command-level calls in arrival order.
class LoggingDevice final : public Peripheral {
public:
    explicit LoggingDevice(std::vector<std::string>& log) : log_(log) {}
    void atnChanged(bool asserted) override { note("atn", asserted); }
    void clkChanged(bool asserted) override { note("clk", asserted); }
    void dataChanged(bool asserted) override { note("data", asserted); }
    void reset() override {}
    bool srqAsserted() override { return false; }
    void setSrqOutput(uint8_t) override {}
    void onListen() override { log_.push_back("listen"); }
    void onUnlisten() override { log_.push_back("unlisten"); }
    void onTalk() override { log_.push_back("talk"); }
    void onUntalk() override { log_.push_back("untalk"); }
    int onSecondaryAddress(uint8_t secondary) override {
        log_.push_back("secondary " + std::to_string(secondary));
        return 0;
    }

private:
    // Asserted means pulled, and a pulled line reads low, hence the inverted wording against the
    // level flags of the bus.
    void note(const char* line, bool asserted) { log_.push_back(std::string(line) + (asserted ? " low" : " high")); }
    std::vector<std::string>& log_;
};

struct IecBus : ::testing::Test {
    IecBus() : device(log) {
        bus.cia2 = &cia;
        cia.iecBus = &bus;
        bus.attach(8, &device);
        bus.reset();
        cia.reset();
        cia.writeRegister(2, 0x3F);  // port A as the KERNAL sets it: the serial bits outputs
        // Must come last: the bus reset above reports all three lines to the device, and those
        // entries would spoil the exact comparisons in the tests.
        log.clear();
    }
    std::vector<std::string> log;
    IECBUS bus;
    CIA2 cia;
    LoggingDevice device;
};

TEST_F(IecBus, C64LinesResolveAndAnnounceOnlyChangesInAtnClkDataOrder) {
    bus.setC64Lines(false, false, false);
    EXPECT_EQ(log, (std::vector<std::string>{"atn low", "clk low", "data low"}));
    EXPECT_FALSE(bus.atnLevel || bus.clkLevel || bus.dataLevel);
    EXPECT_EQ(bus.commands.busState, IECBusState::ATTENTION);
    EXPECT_TRUE(cia.decoder.atnAsserted);
    log.clear();
    bus.setC64Lines(false, true, false);
    EXPECT_EQ(log, std::vector<std::string>{"clk high"});
    log.clear();
    bus.setC64Lines(false, true, false);
    EXPECT_TRUE(log.empty()) << "an unchanged line notifies nobody";
}

TEST_F(IecBus, LinesAreWiredOrOfC64AndDevices) {
    bus.setPeripheralData(&device, true);
    EXPECT_FALSE(bus.dataLevel);
    // The C64 starts pulling DATA before the device lets go, so the line has a puller throughout
    // and the release must not raise it.
    bus.setC64Lines(true, true, false);
    bus.setPeripheralData(&device, false);
    EXPECT_FALSE(bus.dataLevel) << "the C64 still pulls DATA";
    bus.setC64Lines(true, true, true);
    EXPECT_TRUE(bus.dataLevel);
    LoggingDevice stranger(log);
    bus.setPeripheralClk(&stranger, true);
    EXPECT_TRUE(bus.clkLevel) << "a device that is not attached pulls nothing";
    bus.detach(8);
    bus.setPeripheralClk(&device, true);
    EXPECT_TRUE(bus.clkLevel);
}

TEST_F(IecBus, CommandLevelCallsReachAttachedDevicesUnlessRomControlled) {
    bus.commands.listen(8);
    bus.commands.listen(8);
    bus.commands.listen(9);
    bus.commands.sendSecondary(8, 2);
    bus.commands.sendSecondary(9, 2);
    // Device 8 was addressed twice but is listed once, although its onListen ran both times, as
    // the log shows. Nobody answers at 9, so it adds neither a listener nor a log entry.
    EXPECT_EQ(bus.commands.listeners.size(), 1u);
    EXPECT_EQ(bus.commands.busState, IECBusState::LISTEN);
    bus.commands.unlisten();
    EXPECT_TRUE(bus.commands.listeners.empty());
    bus.commands.talk(8);
    EXPECT_EQ(bus.commands.talker, &device);
    bus.commands.untalk();
    EXPECT_EQ(bus.commands.talker, nullptr);
    EXPECT_EQ(bus.commands.busState, IECBusState::UNTALK);
    EXPECT_EQ(log, (std::vector<std::string>{"listen", "listen", "secondary 2", "unlisten", "talk", "untalk"}));

    log.clear();
    bus.commands.romControlledProtocol = true;
    bus.commands.listen(8);
    bus.commands.talk(8);
    bus.commands.sendSecondary(8, 1);
    bus.commands.unlisten();
    bus.commands.untalk();
    // Looked at before the reset below, because a reset itself sends line reports to the device.
    EXPECT_TRUE(log.empty());
    bus.reset();
    EXPECT_FALSE(bus.commands.romControlledProtocol) << "a bus reset hands the protocol back";
}

TEST_F(IecBus, ResetReportsEveryLineToCia2AndDevices) {
    // A wrong starting value, so the check after the reset passes only if the bus really reports
    // the released SRQ line.
    cia.previousSrqLevel = false;
    bus.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"atn high", "clk high", "data high"}));
    EXPECT_TRUE(cia.previousSrqLevel);
    EXPECT_FALSE(cia.decoder.atnAsserted);
}

}  // namespace
