// The serial bus's command level (the state of the kernal's trapped LISTEN and TALK, which the bus
// report shows) comes back from a state as it was saved, although putting the file's disks back in
// ends every talk and listen on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "iec/IECBUS.h"
#include "machine/MediaManager.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/iec/DriveMachineSupport.h"
#include "tests/machine/StateTestSupport.h"

namespace {


TEST(StateSerialBus, CommandLevelLoadsAsItWasSaved) {
    ScratchDir dir;
    const std::string disk = scratchTestDisk(dir);
    struct Case {
        const char* name;
        std::function<void(IECCommandLevel&)> command;
        IECBusState state;
    };
    const Case cases[] = {
        {"idle", [](IECCommandLevel&) {}, IECBusState::IDLE},
        {"drive 8 listens", [](IECCommandLevel& commands) { commands.listen(8); }, IECBusState::LISTEN},
        {"drive 8 talks", [](IECCommandLevel& commands) { commands.talk(8); }, IECBusState::TALK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BootedMachine source("PAL");
        fitTestDriveWithDisk(source, disk);
        for (int frame = 0; frame < 5; ++frame) source.session->runFrame();
        IECBUS& bus = *source.parts().iecBus;
        ASSERT_FALSE(bus.commands.romControlledProtocol);
        c.command(bus.commands);
        ASSERT_EQ(bus.snapshot().busState, c.state);
        const std::vector<uint8_t> saved = stateManagerOf(*source.computer).saveToBuffer();

        BootedMachine target("PAL");
        fitTestDriveWithDisk(target, disk);
        ASSERT_TRUE(stateManagerOf(*target.computer).loadFromBuffer(saved, "test"));
        const IECBUS& loaded = *target.parts().iecBus;
        EXPECT_EQ(loaded.snapshot().busState, c.state);
        EXPECT_EQ(loaded.snapshot().talkerDevice, bus.snapshot().talkerDevice);
        EXPECT_EQ(loaded.snapshot().listenerCount, bus.snapshot().listenerCount);
        const StateFile before = StateFile::parse(saved);
        const StateFile after = StateFile::parse(stateManagerOf(*target.computer).saveToBuffer());
        ASSERT_GE(before.indexOf("IEC0"), 0);
        EXPECT_EQ(after.chunks[size_t(after.indexOf("IEC0"))].payload,
                  before.chunks[size_t(before.indexOf("IEC0"))].payload);
    }
}

}  // namespace
