#pragma once

// Images and button/register steps shared by the freezer cartridges' tests: chips tagged by bank,
// a step language for writes, reads, buttons, ticks, cold resets and switches, and the four
// line combinations.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "cartridge/IHasButton.h"
#include "cartridge/IHasSwitch.h"
#include "tests/cartridge/CartridgePortSupport.h"
#include "tests/cartridge/RecordingHost.h"

namespace freezer {

using Bytes = std::vector<uint8_t>;
constexpr size_t k8 = 8192;
constexpr uint8_t kC64Ram = 0x55;

// Bank b's ROML half is filled with $B0+b, its ROMH half (16 KB chips) with $C0+b.
inline Bytes tagged(uint8_t bank, size_t size) {
    Bytes data(size, static_cast<uint8_t>(0xB0 + bank));
    for (size_t i = k8; i < size; ++i) data[i] = static_cast<uint8_t>(0xC0 + bank);
    return data;
}

inline CrtWriter banks(uint16_t type, int count, size_t size = k8) {
    CrtWriter image;
    image.hardwareType(type);
    for (int b = 0; b < count; ++b) image.chip(static_cast<uint16_t>(b), 0x8000, tagged(static_cast<uint8_t>(b), size));
    return image;
}

// 'W' writes, 'r' reads an address, 'F' Freeze, 'R' Reset, 'T' ticks `value` cycles once, 'C' cold
// reset, 'L' pulls the reset line (a warm reset), 'S' sets switch `address` to `value`, 'P' makes the
// interrupt entry's three stack pushes (write cycles at $01FF-$01FD) that a counting freezer waits for.
struct Step {
    char what;
    uint16_t address = 0;
    uint8_t value = 0;
};
inline Step W(uint16_t address, uint8_t value) { return {'W', address, value}; }
inline Step Rd(uint16_t address) { return {'r', address}; }
// A DMA controller's write ('D'), which drives R/W low on the port as the processor's does.
inline Step Dma(uint16_t address, uint8_t value) { return {'D', address, value}; }
inline Step T(uint8_t cycles) { return {'T', 0, cycles}; }
inline Step S(uint8_t position, uint16_t index = 0) { return {'S', index, position}; }
inline const Step F{'F'};
inline const Step R{'R'};
inline const Step C{'C'};
inline const Step L{'L'};
inline const Step P{'P'};

inline void applyStep(CartridgePort& port, const Step& step) {
    CartridgeMapper& mapper = *port.cartridge.mapper;
    switch (step.what) {
    case 'W': port.memory.write(step.address, step.value); break;
    case 'r': (void)port.memory.read(step.address); break;
    case 'D': port.memory.dmaWrite(step.address, step.value); break;
    case 'F': dynamic_cast<IHasButton&>(mapper).pressButton(0); break;
    case 'R': dynamic_cast<IHasButton&>(mapper).pressButton(1); break;
    case 'T': mapper.tick(step.value); break;
    case 'C': port.cartridge.powerOn(); break;
    case 'L': port.cartridge.resetLine(); break;
    case 'S': dynamic_cast<IHasSwitch&>(mapper).setPosition(step.address, step.value); break;
    case 'P':
        for (uint16_t address : {0x01FF, 0x01FE, 0x01FD}) port.memory.write(address, 0x00);
        break;
    default: FAIL() << "unknown step " << step.what;
    }
}

enum Mode { Off, EightK, SixteenK, Ultimax };

inline void expectLines(const CartridgePort& port, Mode mode) {
    EXPECT_EQ(port.cartridge.exromLine, mode == Off || mode == Ultimax);
    EXPECT_EQ(port.cartridge.gameLine, mode == Off || mode == EightK);
}

// One row of a freezer table: an image, steps, and what the port must show afterwards.
struct Row {
    const char* name;
    std::function<CrtWriter()> image;
    std::vector<Step> steps;
    Mode mode;
    int at8000, atA000, atE000;  // -1: not checked
    uint16_t ioAddress;          // 0: no I/O read (a read has effects on some cartridges)
    int io;                      // the mapper's answer there, -1 when it does not drive the bus
    int nmi, warm;
    std::optional<bool> frozen;  // none: the mapper keeps no frozen state
};

// Loads the row's image on `port` (C64 RAM at $8000 holding kC64Ram), runs its steps and checks
// lines, reads, the I/O answer and the requests at `host`; the caller checks the frozen state.
inline void playRow(CartridgePort& port, RecordingHost& host, const Row& row) {
    port.cartridge.host = &host;
    port.memory.ram[0x8000] = kC64Ram;
    ASSERT_TRUE(port.load(row.image())) << port.cartridge.lastError();
    for (const Step& step : row.steps) applyStep(port, step);
    expectLines(port, row.mode);
    if (row.at8000 >= 0) { EXPECT_EQ(port.memory.read(0x8000), row.at8000); }
    if (row.atA000 >= 0) { EXPECT_EQ(port.memory.read(0xA000), row.atA000); }
    if (row.atE000 >= 0) { EXPECT_EQ(port.memory.read(0xE000), row.atE000); }
    if (row.ioAddress != 0) { EXPECT_EQ(port.cartridge.readIO(row.ioAddress), row.io); }
    EXPECT_EQ(host.nmi, row.nmi);
    EXPECT_EQ(host.warm, row.warm);
}

// The port as a chunk-fuzz rig (tests/support/ChunkFuzz.h): a derived rig loads its image and sets
// its state up in its constructor; exercise runs I/O, the ROM areas, the buttons and a ticking
// mapper's tick.
struct PortRig {
    void save(StateWriter& w) const { port.cartridge.saveState(w); }
    bool load(const ChunkHeader& h, StateReader& r) { return port.cartridge.loadState(h, r); }
    void exercise() {
        for (uint32_t a = 0xDE00; a < 0xE000; a += 0x41) {
            (void)port.memory.read(static_cast<uint16_t>(a));
            port.memory.write(static_cast<uint16_t>(a), static_cast<uint8_t>(a));
        }
        for (uint32_t a = 0x8000; a < 0x10000; a += 0x123) (void)port.memory.read(static_cast<uint16_t>(a));
        if (auto* buttons = dynamic_cast<IHasButton*>(port.cartridge.mapper.get())) {
            for (int i = buttons->buttonCount() - 1; i >= 0; --i) buttons->pressButton(i);
        }
        if (port.cartridge.tickingMapper != nullptr) port.cartridge.tickingMapper->tick(600);
    }
    CartridgePort port;
};

}  // namespace freezer
