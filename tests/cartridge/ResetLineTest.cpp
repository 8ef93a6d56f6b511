#include <gtest/gtest.h>

#include "tests/cartridge/FreezerSteps.h"

// What the reset line of a warm reset does to each kind whose registers sit on it: the registers
// go back to their reset values, the cartridge RAM keeps its bytes.

namespace {

using namespace freezer;

CrtWriter easyFlash() {
    CrtWriter image;
    image.hardwareType(32).lines(1, 0);
    for (uint8_t b = 0; b < 4; ++b) image.chip(b, 0x8000, tagged(b, k8)).chip(b, 0xA000, Bytes(k8, 0xC0 + b));
    return image;
}

struct LineRow {
    const char* name;
    CrtWriter image;
    std::vector<Step> steps;
    Mode mode;
    int at8000;        // -1: not checked
    uint16_t ioAddress;  // 0: none
    int io;
};

TEST(ResetLine, RegistersGoBackAndTheRamStays) {
    const LineRow rows[] = {
        {"AR: 8K with bank 0", banks(1, 4), {W(0xDE00, 0x1A), L}, EightK, 0xB0, 0, 0},
        {"AR: a killed cartridge comes back", banks(1, 4), {W(0xDE00, 0x04), L}, EightK, 0xB0, 0, 0},
        {"AR: a freeze ends", banks(1, 4), {F, L}, EightK, 0xB0, 0, 0},
        {"AR: the RAM keeps its bytes", banks(1, 4), {W(0xDE00, 0x23), W(0x8000, 0x99), L, W(0xDE00, 0x20)}, EightK,
         0x99, 0, 0},
        {"Atomic Power: 8K with bank 0", banks(9, 4), {W(0xDE00, 0x0A), L}, EightK, 0xB0, 0, 0},
        {"AR3: the locked latch loads 0", banks(35, 2), {W(0xDE00, 0x05), L}, EightK, 0xB0, 0, 0},
        {"AR4: the locked latch loads 0", banks(30, 4), {W(0xDE00, 0x0D), L}, EightK, 0xB0, 0, 0},
        {"Retro Replay: a killed cartridge comes back in 8K", banks(36, 8), {W(0xDE00, 0x04), L}, EightK, 0xB0, 0, 0},
        {"Retro Replay: the RAM keeps its bytes", banks(36, 8),
         {W(0xDE00, 0x23), W(0x8000, 0x3C), L, W(0xDE00, 0x20)}, EightK, 0x3C, 0, 0},
        {"EasyFlash: bank and control clear, the jumper boots Ultimax, the I/O RAM stays", easyFlash(),
         {W(0xDE00, 0x03), W(0xDE02, 0x07), W(0xDF00, 0x5A), L}, Ultimax, 0xB0, 0xDF00, 0x5A},
        {"GMod2: bank 0 with EXROM pulled low", banks(60, 8), {W(0xDE00, 0x45), L}, EightK, 0xB0, 0, 0},
    };
    for (const LineRow& row : rows) {
        SCOPED_TRACE(row.name);
        CartridgePort port;
        RecordingHost host;
        port.cartridge.host = &host;
        port.memory.ram[0x8000] = kC64Ram;
        ASSERT_TRUE(port.load(row.image)) << port.cartridge.lastError();
        for (const Step& step : row.steps) applyStep(port, step);
        expectLines(port, row.mode);
        if (row.at8000 >= 0) EXPECT_EQ(port.memory.read(0x8000), row.at8000);
        if (row.ioAddress != 0) EXPECT_EQ(port.cartridge.readIO(row.ioAddress), row.io);
        EXPECT_EQ(host.warm, 0) << "the line is the reset's, not a request for one";
    }
}

}  // namespace
