#pragma once
// Shared by the whole-machine benchmarks: a headless PAL machine on the free ROMs, booted to READY.

#include <memory>
#include <string>

#include "program/Computer.h"
#include "program/EmulationSession.h"
#include "machine/MediaManager.h"

inline std::string benchRomPath(const char* name) {
    return std::string(BRINVALE_TESTDATA_DIR) + "/roms-free/" + name;
}

struct HeadlessMachine {
    Computer computer{Computer::Headless{}};
    std::unique_ptr<EmulationSession> session;

    // With `cartridgePath` an image is plugged in (and the machine cold-reset) before booting.
    explicit HeadlessMachine(const std::string& cartridgePath = {}) {
        computer.romConfig.basicRom = benchRomPath("basic_generic.rom");
        computer.romConfig.kernalRom = benchRomPath("kernal_generic.rom");
        computer.romConfig.charRom = benchRomPath("chargen_openroms.rom");
        computer.setVideoMode("PAL");
        session = std::make_unique<EmulationSession>(&computer.components, &computer.runtimeState,
                                                     &computer.romConfig, &computer.quitRequested);
        session->initializeMachine();
        if (!cartridgePath.empty()) {
            computer.components.mediaManager->cartridgePath = cartridgePath;
            computer.components.mediaManager->attachCartridge();
        }
        for (int frame = 0; frame < 150; ++frame) session->runFrame();  // boot to READY.
    }
    bool cartridgeAttached() const { return computer.components.mediaManager->cartridgeAttached; }
};
