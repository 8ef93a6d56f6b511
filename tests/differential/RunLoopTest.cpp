#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "cpu/CPU.h"
#include "frontend/EmulatorUI.h"
#include "frontend/InputRouter.h"
#include "frontend/UIBridge.h"
#include "machine/MachineTestSupport.h"
#include "program/IdlePacing.h"
#include "program/MachineComponents.h"
#include "tests/frontend/InputEventSupport.h"

namespace {

// The early program starts its processor on the instruction engine; the current one on the
// micro-op path. Both check the VIC's bus stalls.
TEST(RunLoop, ProcessorStartsOnEachProgramsEngine) {
    BootedMachine machine("PAL");
    const CPU& cpu = *machine.parts().cpu;
    EXPECT_TRUE(cpu.busStallChecks);
#ifdef BRINVALE_EARLY
    EXPECT_FALSE(cpu.microOpMode);
#else
    EXPECT_TRUE(cpu.microOpMode);
#endif
}

// Every frame hands the chips its budget (19656 PAL, 17095 NTSC). The early loop stops exactly at
// it, also after the micro-op path was switched on in the middle of an instruction; the current
// loop may finish an instruction, at most 32 cycles past.
TEST(RunLoop, FramesRunTheirBudget) {
    struct Case {
        const char* mode;
        uint32_t budget;
    };
    for (const Case c : {Case{"PAL", 19656}, Case{"NTSC", 17095}}) {
        BootedMachine machine(c.mode);
        ASSERT_GT(machine.bootToReady(300), 0) << c.mode;
        CPU& cpu = *machine.parts().cpu;
        // Stop with an instruction half done, then switch the micro-op path on.
        for (int guard = 0; guard < 100 && cpu.cyclesLeft == 0 && !cpu.engine.microOpActive; ++guard) {
            cpu.tick();
            cpu.takeElapsedCycles();
        }
        cpu.microOpMode = true;
        uint64_t total = 0;
        for (int frame = 0; frame < 50; ++frame) {
            ASSERT_TRUE(machine.session->runFrame());
            const uint32_t ran = machine.session->lastFrameCycles;
            total += ran;
#ifdef BRINVALE_EARLY
            EXPECT_EQ(ran, c.budget) << c.mode << " frame " << frame;
#else
            EXPECT_GE(ran, c.budget) << c.mode << " frame " << frame;
            EXPECT_LE(ran, c.budget + 32 + 7) << c.mode << " frame " << frame;
#endif
        }
#ifdef BRINVALE_EARLY
        EXPECT_EQ(total, 50u * c.budget) << c.mode;
#endif
    }
}

using std::chrono::milliseconds;
using IdleClock = IdlePacing::Clock;

// A held machine's window: redrawn at the display's rate for a while after host input, then only for
// the blinking cursors; the loop may sleep until the next redraw.
TEST(IdlePacing, RedrawsFollowInputThenOnlyTheBlink) {
    IdlePacing pacing;
    const IdleClock::duration period = milliseconds(10);
    pacing.setRedrawPeriod(period);
    const IdleClock::time_point start = IdleClock::now();
    pacing.redrawn(start);
    // Nothing happened: the next redraw is a blink away, and the loop may sleep until then.
    EXPECT_FALSE(pacing.redrawDue(start + milliseconds(20)));
    EXPECT_EQ(pacing.waitFor(start), IdlePacing::kBlink);
    EXPECT_TRUE(pacing.redrawDue(start + IdlePacing::kBlink));
    EXPECT_EQ(pacing.waitFor(start + IdlePacing::kBlink + milliseconds(5)), IdleClock::duration::zero());
    // Input: redraws at the display's rate, never faster, until the input has settled.
    pacing.noteInput(start + milliseconds(3));
    EXPECT_FALSE(pacing.redrawDue(start + milliseconds(5)));
    EXPECT_TRUE(pacing.redrawDue(start + period));
    EXPECT_EQ(pacing.waitFor(start + milliseconds(4)), milliseconds(6));
    IdleClock::time_point at = start;
    int redraws = 0;
    for (; at < start + milliseconds(1000); at += milliseconds(1)) {
        if (!pacing.redrawDue(at)) continue;
        pacing.redrawn(at);
        ++redraws;
    }
    const int settling = int((milliseconds(3) + IdlePacing::kSettle) / period);
    const int blinking = int((milliseconds(1000) - milliseconds(3) - IdlePacing::kSettle) / IdlePacing::kBlink);
    EXPECT_GE(redraws, settling);
    EXPECT_LE(redraws, settling + blinking + 1);
}

// While the machine is held (paused by the user, a file dialog open, the monitor open) a pass of the
// run loop runs no cycle and ends sleeping for host events until the next redraw; running, the
// pacing rules alone time the loop, as they always did.
TEST(RunLoop, AHeldMachineWaitsForEventsInsteadOfSpinning) {
    BootedMachine machine("PAL");
    MachineComponents& parts = machine.parts();
    EmulationSession& session = *machine.session;
    std::vector<milliseconds> waits;
    session.waitForEvents = [&](milliseconds timeout) { waits.push_back(timeout); };
    const struct {
        const char* what;
        std::function<void()> hold;
        std::function<void()> release;
    } holds[] = {
        {"pause", [&] { parts.uiBridge->setUserPause(true); }, [&] { parts.uiBridge->setUserPause(false); }},
        {"file dialog", [&] { parts.emulatorUI->openLoadStateDialog(); }, [&] { parts.emulatorUI->files.cancelDialog(); }},
        {"monitor", [&] { parts.inputRouter->handleEvent(keyDownEvent(SDL_SCANCODE_F12)); },
         [&] { parts.inputRouter->handleEvent(keyDownEvent(SDL_SCANCODE_F12)); }},
    };
    for (const auto& held : holds) {
        waits.clear();
        machine.pass();
        EXPECT_TRUE(waits.empty()) << held.what;
        held.hold();
        for (int pass = 0; pass < 5; ++pass) {
            session.pollEvents();
            ASSERT_TRUE(session.runFrame());
            EXPECT_EQ(session.lastFrameCycles, 0u) << held.what;
            ASSERT_TRUE(session.paceFrame());
        }
        ASSERT_TRUE(session.machineHeld()) << held.what;
        ASSERT_EQ(waits.size(), 5u) << held.what;
        for (const milliseconds wait : waits) {
            EXPECT_GT(wait.count(), 0) << held.what;
            EXPECT_LE(wait, IdlePacing::kBlink) << held.what;
        }
        held.release();
        waits.clear();
        // The pass that sees the release takes the hold off; the next one runs its frame.
        machine.pass();
        machine.pass();
        EXPECT_FALSE(session.machineHeld()) << held.what;
        EXPECT_GT(session.lastFrameCycles, 0u) << held.what;
        EXPECT_TRUE(waits.empty()) << held.what;
    }
}

}  // namespace
