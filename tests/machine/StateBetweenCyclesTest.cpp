// A state saved between any two machine cycles goes on as the machine would have: the drive clocks'
// phases against the machine clock, and the raster line in progress with the register writes it
// has already taken.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/IO.h"
#include "iec/IECBUS.h"
#include "machine/MediaManager.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/iec/DriveMachineSupport.h"
#include "tests/machine/StateTestSupport.h"
#include "sound/SID.h"
#include "video/Vic.h"

namespace {

// Whether a host audio device opened decides the rate the SID makes samples at, and its sample path
// (part of its state) runs only with one: both machines of a comparison make them at the same rate.
void sameSampleRate(BootedMachine& machine) { machine.parts().sid->setSampleRate(44100.0); }

// Runs the machine on by exactly `cycles`, stopping inside an instruction where they end.
void runCycles(BootedMachine& machine, uint32_t cycles) { ASSERT_TRUE(machine.session->runFramePart(cycles, true)); }

std::vector<uint8_t> saveOf(BootedMachine& machine) { return stateManagerOf(*machine.computer).saveToBuffer(); }

// The two machines' states, chunk by chunk, with the first that differs named.
void expectSameStates(BootedMachine& a, BootedMachine& b, const std::string& when) {
    const StateFile left = StateFile::parse(saveOf(a));
    const StateFile right = StateFile::parse(saveOf(b));
    ASSERT_EQ(left.tags(), right.tags()) << when;
    for (size_t i = 0; i < left.chunks.size(); ++i)
        ASSERT_EQ(left.chunks[i].payload, right.chunks[i].payload) << "chunk " << left.chunks[i].tag << " " << when;
}

// Both machines run on side by side, compared whole after every step of 997 cycles (a count prime
// to every period of the chips, so the comparisons fall at ever other phases).
void expectStepsAlike(BootedMachine& source, BootedMachine& copy, int steps) {
    for (int step = 1; step <= steps; ++step) {
        runCycles(source, 997);
        runCycles(copy, 997);
        expectSameStates(source, copy, "after " + std::to_string(step * 997) + " cycles");
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// The machine with the test drive on the bus and `disk` in it, five frames on from power-on.
void startWithTestDrive(BootedMachine& machine, const std::string& disk) {
    sameSampleRate(machine);
    fitTestDriveWithDisk(machine, disk);
    for (int frame = 0; frame < 5; ++frame) machine.session->runFrame();
}


// The 1541's clock runs at 1 MHz against the machine's 985 kHz, so between two machine cycles it
// stands part of a cycle on; saved at a run of consecutive cycles, one of them falls at every phase
// the two clocks take. The copy that loads each goes on in step with the drive.
TEST(StateBetweenCycles, DriveClockPhaseGoesOnAfterALoad) {
    ScratchDir dir;
    const std::string disk = scratchTestDisk(dir);
    BootedMachine source("PAL");
    startWithTestDrive(source, disk);
    for (int point = 0; point < 8; ++point) {
        SCOPED_TRACE(point);
        runCycles(source, 1);
        const std::vector<uint8_t> saved = saveOf(source);
        BootedMachine copy("PAL");
        sameSampleRate(copy);
        fitTestDriveWithDisk(copy, disk);
        ASSERT_TRUE(stateManagerOf(*copy.computer).loadFromBuffer(saved, "test"));
        expectStepsAlike(source, copy, 20);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// A program that changes the border colour every few cycles, saved in the middle of a line: the
// loaded machine draws the rest of that line, and every line after it, with the colours the
// original draws, the writes made before the save included.
TEST(StateBetweenCycles, LineInProgressDrawsTheWritesItTookBeforeTheSave) {
    // $C000: INC $D020 / JMP $C000
    const std::vector<uint8_t> program = {0x00, 0xC0, 0xEE, 0x20, 0xD0, 0x4C, 0x00, 0xC0};
    BootedMachine source("PAL");
    sameSampleRate(source);
    ASSERT_GT(source.bootToReady(300), 0);
    ASSERT_TRUE(source.startPrg(program));
    source.session->runFrame();
    const Vic& vic = *source.parts().vic;
    const int cyclesPerLine = vic.timing->cyclesPerLine;
    const int firstFrameLine = vic.timing->firstDisplayLine - source.parts().io->borderSize;
    for (const int cycleInLine : {3, 17, 30, 44, 58}) {
        SCOPED_TRACE(cycleInLine);
        // To the given cycle of a line in the middle of the screen.
        while (vic.rasterLine != 120 || vic.rasterCycle != cycleInLine) runCycles(source, 1);
        const int savedRow = int(vic.rasterLine) - firstFrameLine;
        const std::vector<uint8_t> saved = saveOf(source);
        BootedMachine copy("PAL");
        sameSampleRate(copy);
        ASSERT_GT(copy.bootToReady(300), 0);
        ASSERT_TRUE(stateManagerOf(*copy.computer).loadFromBuffer(saved, "test"));
        // To the end of the frame in progress, where both publish it.
        const uint32_t toFrameEnd =
            uint32_t((int(vic.timing->lines) - int(vic.rasterLine)) * cyclesPerLine - int(vic.rasterCycle) + 1);
        runCycles(source, toFrameEnd);
        runCycles(copy, toFrameEnd);
        const IO& left = *source.parts().io;
        const IO& right = *copy.parts().io;
        ASSERT_EQ(left.frontFrame.size(), right.frontFrame.size());
        const size_t width = size_t(left.frameWidth);
        const size_t from = size_t(savedRow) * width;
        size_t differing = 0;
        for (size_t i = from; i < left.frontFrame.size(); ++i) differing += left.frontFrame[i] != right.frontFrame[i];
        EXPECT_EQ(differing, 0u) << "pixels from the saved line on";
        expectSameStates(source, copy, "at the frame's end");
    }
}

// A machine without a drive loads a state saved with one: the drive comes with the file's media
// record, after the bus chunk was read, and still takes its place on the bus as it was saved (its
// pulls, its clock's phase, its part in the command level).
TEST(StateBetweenCycles, ADriveThatComesWithTheFileTakesItsPlaceOnTheBus) {
    ScratchDir dir;
    const std::string disk = scratchTestDisk(dir);
    BootedMachine source("PAL");
    startWithTestDrive(source, disk);
    source.parts().iecBus->commands.talk(8);
    runCycles(source, 1234);
    const std::vector<uint8_t> saved = saveOf(source);
    BootedMachine copy("PAL");
    sameSampleRate(copy);
    copy.computer->set1541LoRom(DriveMachine::testRom("lo"));
    copy.computer->set1541HiRom(DriveMachine::testRom("hi"));
    ASSERT_EQ(copy.parts().drives[8], nullptr);
    ASSERT_TRUE(stateManagerOf(*copy.computer).loadFromBuffer(saved, "test"));
    ASSERT_NE(copy.parts().drives[8], nullptr);
    EXPECT_EQ(copy.parts().iecBus->snapshot().busState, IECBusState::TALK);
    EXPECT_EQ(copy.parts().iecBus->snapshot().talkerDevice, 8);
    expectSameStates(source, copy, "right after the load");
    expectStepsAlike(source, copy, 10);
}

}  // namespace
