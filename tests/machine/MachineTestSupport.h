#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/Memory.h"
#include "cpu/CPU.h"
#include "program/Computer.h"
#include "program/EmulationSession.h"
#include "tests/support/TestData.h"

// A headless machine on the free ROMs, powered on and ready to run frames.
struct BootedMachine {
    std::unique_ptr<Computer> computer;
    std::unique_ptr<EmulationSession> session;

    static std::string romPath(const char* name) {
        return TestData::path("roms-free/") + name;
    }

    // Points the machine's BASIC, KERNAL and character ROMs at the free ROMs.
    static void useFreeRoms(Computer& machine) {
        machine.romConfig.basicRom = romPath("basic_generic.rom");
        machine.romConfig.kernalRom = romPath("kernal_generic.rom");
        machine.romConfig.charRom = romPath("chargen_openroms.rom");
    }

    // `beforeBoot` sees the machine after its set-up and before power-on, as the command line does.
    explicit BootedMachine(const char* videoMode = "PAL", const std::function<void(Computer&)>& beforeBoot = {}) {
        computer = std::make_unique<Computer>(Computer::Headless{});
        useFreeRoms(*computer);
        computer->setVideoMode(videoMode);
        if (beforeBoot) beforeBoot(*computer);
        session = std::make_unique<EmulationSession>(&computer->components, &computer->runtimeState,
                                                     &computer->romConfig, &computer->quitRequested);
        session->initializeMachine();
    }

    MachineComponents& parts() { return computer->components; }

    // One pass of the run loop: the frame, then the menu's commands, the program count-down, the
    // status and the presentation, with the pacing's deadline already met so nothing sleeps.
    void pass() {
        session->runFrame();
        session->frameDeadline = EmulationSession::Clock::now();
        session->paceFrame();
    }

    // Screen code of the character at (column, row) of the text screen at $0400.
    uint8_t screenCode(int column, int row) { return parts().memory->dmaRead(uint16_t(0x0400 + row * 40 + column)); }

    // Puts a program image (load address first) into RAM and has the processor continue at its
    // first byte (frames end between instructions); false for an image without code.
    bool startPrg(const std::vector<uint8_t>& image) {
        if (image.size() <= 2) return false;
        const uint16_t load = uint16_t(image[0] | image[1] << 8);
        for (size_t i = 2; i < image.size(); ++i) parts().memory->ram[uint16_t(load + i - 2)] = image[i];
        parts().cpu->pc = load;
        return true;
    }

    // Row of the text screen that starts with "READY.", or -1.
    int readyRow() {
        static const uint8_t ready[6] = {0x12, 0x05, 0x01, 0x04, 0x19, 0x2E};
        for (int row = 0; row < 25; ++row) {
            bool match = true;
            for (int i = 0; i < 6 && match; ++i) match = screenCode(i, row) == ready[i];
            if (match) return row;
        }
        return -1;
    }

    // Runs frames until "READY." shows; the number of frames it took, or -1.
    int bootToReady(int maxFrames = 300) {
        for (int frame = 1; frame <= maxFrames; ++frame) {
            session->runFrame();
            if (readyRow() >= 0) return frame;
        }
        return -1;
    }
};
