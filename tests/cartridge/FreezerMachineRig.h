#pragma once

// A whole machine on the free ROMs with a freezer image of the test's own attached, driven the way
// the menu drives it: button presses posted to the menu's action queue, frames run by the run loop.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/Memory.h"
#include "frontend/EmulatorUI.h"
#include "machine/MachineTestSupport.h"
#include "machine/MediaManager.h"
#include "tests/diagnostics/ScratchDir.h"
#include "tests/support/CrtWriter.h"

namespace freezer {

// What the counting loop and the handlers of asm/counting_loop.a keep in RAM.
constexpr uint16_t kLoopCounter = 0x0F80;
constexpr uint16_t kLoopSeen = 0x0F82;
constexpr uint16_t kEntries = 0x0F90;
constexpr uint16_t kSeen8000 = 0x0F91;
constexpr uint16_t kSeenFFF0 = 0x0F92;

// An assembled ROM from asm/, without the load address in front.
inline std::vector<uint8_t> assembledRom(const char* prg) {
    std::ifstream in(std::string(BRINVALE_ASM_DIR) + "/" + prg, std::ios::binary);
    std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (file.size() < 2) return {};
    return std::vector<uint8_t>(file.begin() + 2, file.end());
}

struct MachineRig : BootedMachine {
    // Writes the image and attaches it as the menu's Insert would.
    void attach(const CrtWriter& image, const char* name) {
        const std::string path = dir.file(name);
        image.writeTo(path);
        parts().mediaManager->cartridgePath = path;
        parts().mediaManager->attachCartridge();
    }

    uint8_t ram(uint16_t address) { return parts().memory->ram[address]; }
    uint16_t word(uint16_t address) { return uint16_t(ram(address) | ram(uint16_t(address + 1)) << 8); }

    // What the menu's button does, carried out by the bridge on the next pass of the run loop.
    void press(int button) {
        parts().emulatorUI->postPressCartridgeButton(button);
        pass();
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) pass();
    }

    ScratchDir dir;
};

}  // namespace freezer
