// The run loop's span path lets single-cycle steps before the due count go only to the VIC (and a
// ticking mapper); the CIAs, the SID and the serial bus take those cycles from the loop's count. The
// reference loop hands every step to every chip. Two machines, one on each loop, running the same
// program must stay the same machine: every frame's cycles, every sample and every saved state.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "machine/MachineTestSupport.h"
#include "machine/MediaManager.h"
#include "frontend/IO.h"
#include "machine/StateManager.h"
#include "sound/SID.h"
#include "tests/differential/DriveRomHalves.h"
#include "tests/support/TestData.h"

namespace {

std::vector<uint8_t> assembled(const char* name) {
    std::ifstream in(std::string(BRINVALE_ASM_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Case {
    const char* name;
    const char* videoMode;
    double sampleRate;        // 0: no output rate, the SID only banks its cycles
    const char* driveRom;     // a test drive ROM for a 1541 on device 8, or null
    bool program;             // asm/spanloop.asm runs, else the machine idles at READY
};

// One machine of a pair: booted to READY, then set up as the case says.
std::unique_ptr<BootedMachine> machineFor(const Case& c, const DriveRomHalves* rom, bool reference) {
    auto machine = std::make_unique<BootedMachine>(c.videoMode, [&](Computer& computer) {
        if (rom != nullptr) {
            computer.set1541LoRom(rom->lo());
            computer.set1541HiRom(rom->hi());
        }
    });
    // Whether a host sound device opened must not matter: no audio thread drains the ring, and both
    // machines produce at the case's rate from power-on.
    machine->parts().io->closeAudio();
    machine->parts().sid->setSampleRate(c.sampleRate);
    machine->session->referenceLoop = reference;
    if (machine->bootToReady(300) <= 0) return nullptr;
    if (rom != nullptr) {
        machine->parts().mediaManager->disks.attachDisk(8, 1, TestData::path("media/testdisk.d64"));
    }
    if (c.program && !machine->startPrg(assembled("spanloop.prg"))) return nullptr;
    return machine;
}

TEST(SpanLoop, RunsTheSameMachineAsTheReferenceLoop) {
    const Case cases[] = {
        {"idle at READY", "PAL", 0.0, nullptr, false},
        {"chips busy, samples at 44.1 kHz", "PAL", 44100.0, nullptr, true},
        {"chips busy on NTSC, samples at 48 kHz", "NTSC", 48000.0, nullptr, true},
        {"chips busy, a looping 1541 behind the machine", "PAL", 44100.0, "loopdrive", true},
        {"chips busy, a 1541 echoing CLK onto DATA", "PAL", 0.0, "echodrive", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DriveRomHalves> rom;
        if (c.driveRom != nullptr) {
            rom = std::make_unique<DriveRomHalves>(c.driveRom);
            ASSERT_TRUE(rom->ready());
        }
        auto spans = machineFor(c, rom.get(), false);
        auto reference = machineFor(c, rom.get(), true);
        ASSERT_TRUE(spans && reference);
        if (rom != nullptr) {
            ASSERT_NE(spans->parts().drives[8], nullptr);
        }
        SID& spanSid = *spans->parts().sid;
        SID& referenceSid = *reference->parts().sid;
        for (int frame = 0; frame < 40; ++frame) {
            ASSERT_TRUE(spans->session->runFrame());
            ASSERT_TRUE(reference->session->runFrame());
            ASSERT_EQ(spans->session->lastFrameCycles, reference->session->lastFrameCycles) << "frame " << frame;
            ASSERT_EQ(spanSid.samples().samplesGenerated(), referenceSid.samples().samplesGenerated()) << "frame " << frame;
            ASSERT_EQ(spanSid.samples().bufferedSamples(), referenceSid.samples().bufferedSamples()) << "frame " << frame;
            while (spanSid.samples().bufferedSamples() > 0) {
                ASSERT_EQ(spanSid.samples().pullSample(), referenceSid.samples().pullSample()) << "frame " << frame;
            }
            ASSERT_EQ(spanSid.sampleClock().cycleAccumulator(), referenceSid.sampleClock().cycleAccumulator()) << "frame " << frame;
            if (frame % 8 == 7) {
                ASSERT_EQ(spans->parts().stateManager->saveToBuffer(), reference->parts().stateManager->saveToBuffer())
                    << "frame " << frame;
            }
        }
        if (c.program) {
            EXPECT_EQ(spans->parts().memory->port.latch & 7, 5) << "the program did not run";
        }
        if (c.sampleRate > 0) {
            EXPECT_GT(spanSid.samples().samplesGenerated(), 0u);
        }
    }
}

}  // namespace
