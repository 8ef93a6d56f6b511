#pragma once

// A whole machine on the free ROMs with a freezer image of the test's own attached, driven the way
// the menu drives it: button presses posted to the menu's action queue, frames run by the run loop.

#include <cstdint>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/Memory.h"
#include "cartridge/Cartridge.h"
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

    // The loop of asm/counting_loop.a runs in 8K with every byte at $8000 `tag`, and counts.
    void expectEightKLoop(uint8_t tag) {
        EXPECT_FALSE(parts().cartridge->exromLine);
        EXPECT_TRUE(parts().cartridge->gameLine);
        EXPECT_EQ(parts().memory->dmaRead(0x8000), tag);
        EXPECT_EQ(ram(kLoopSeen), tag);
        const uint16_t before = word(kLoopCounter);
        frames(1);
        EXPECT_NE(word(kLoopCounter), before) << "the loop does not count";
    }

    // Freeze pressed `times` times at different points of the loop: each enters the handler exactly
    // once, which sees `seen8000` and `seenFFF0`, and releases; `frozen` tells the mapper's view.
    void expectEachFreezeReturns(int times, uint8_t seen8000, uint8_t seenFFF0, uint8_t loopTag,
                                 const std::function<bool()>& frozen) {
        EXPECT_EQ(ram(kEntries), 0);
        for (int press = 1; press <= times; ++press) {
            SCOPED_TRACE(press);
            this->press(0);  // carried out after this pass's frame: the NMI comes in the next
            frames(1);
            EXPECT_EQ(ram(kEntries), press);
            EXPECT_EQ(ram(kSeen8000), seen8000);
            EXPECT_EQ(ram(kSeenFFF0), seenFFF0);
            EXPECT_FALSE(frozen());
            frames(1 + press);
            expectEightKLoop(loopTag);
            EXPECT_EQ(ram(kEntries), press) << "the handler ran again without a Freeze";
        }
    }

    ScratchDir dir;
};

}  // namespace freezer
