#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "board/Memory.h"
#include "board/PLA.h"
#include "cartridge/Cartridge.h"
#include "cartridge/CartridgeMapper.h"
#include "cartridge/REU.h"
#include "cpu/IRQLine.h"

// The REU wired to the board as the machine wires it, for the REU's tests.
namespace reu_test {


constexpr uint8_t kStash = 0, kFetch = 1, kSwap = 2, kVerify = 3;

// A cartridge that answers every I/O access it sees with a fixed byte and records the writes; with
// `claimIo` it takes the whole I/O page but the REU's registers before the chips see it.
class IoRecorder : public CartridgeMapper {
public:
    IoRecorder() { claimsAddresses = true; }
    int readIO(uint16_t) override { return answer; }
    void writeIO(uint16_t address, uint8_t value) override { writes.push_back({address, value}); }
    bool handlesAddress(uint16_t address) override {
        return claimIo && address >= 0xD000 && address <= 0xDFFF && !(address >= 0xDF00 && address <= 0xDF0A);
    }
    bool handlesRomRead(uint16_t) override { return false; }
    bool handlesRomWrite(uint16_t) override { return false; }
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    int answer = 0xA7;
    bool claimIo = false;
};

// Memory, PLA, interrupt line and REU wired as the machine wires them. The processor's accesses
// are Memory::read and Memory::write.
struct Rig {
    explicit Rig(REUModel model = 1) {
        memory.pla = &pla;
        memory.reu = &reu;
        reu.memory = &memory;
        reu.irqLine = &irq;
        reu.setModel(model);
        // The processor port as the KERNAL leaves it; the chip powers up with every line an input.
        memory.write(0x0000, 0x2F);
        memory.write(0x0001, 0x37);
    }

    IoRecorder& plugCartridge() {
        auto owned = std::make_unique<IoRecorder>();
        IoRecorder& mapper = *owned;
        cartridge.mapper = std::move(owned);
        memory.cartridge = &cartridge;
        pla.cartridge = &cartridge;
        memory.cartridgeAttached = pla.cartridgeAttached = true;
        return mapper;
    }

    // Gives a started transfer its cycles, BA high throughout; the count of cycles it took.
    uint32_t run() {
        uint32_t cycles = 0;
        while (reu.dmaActive && cycles < 0x30000) {
            reu.dmaCycle(true);
            ++cycles;
        }
        return cycles;
    }

    // Programs every transfer register through the processor's writes, then the command, and runs
    // a transfer it starts to its end.
    uint32_t program(uint8_t command, uint16_t c64, uint32_t reuAddress, uint16_t length, uint8_t control = 0) {
        memory.write(0xDF02, c64 & 0xFF);
        memory.write(0xDF03, c64 >> 8);
        memory.write(0xDF04, reuAddress & 0xFF);
        memory.write(0xDF05, (reuAddress >> 8) & 0xFF);
        memory.write(0xDF06, (reuAddress >> 16) & 0xFF);
        memory.write(0xDF07, length & 0xFF);
        memory.write(0xDF08, length >> 8);
        memory.write(0xDF0A, control);
        memory.write(0xDF01, command);
        return run();
    }

    uint16_t c64Register() { return uint16_t(memory.read(0xDF02) | memory.read(0xDF03) << 8); }
    uint32_t reuRegister() {
        return uint32_t(memory.read(0xDF04)) | uint32_t(memory.read(0xDF05)) << 8 | uint32_t(memory.read(0xDF06)) << 16;
    }
    uint16_t lengthRegister() { return uint16_t(memory.read(0xDF07) | memory.read(0xDF08) << 8); }

    PLA pla;
    Memory memory;
    IRQLine irq;
    Cartridge cartridge;
    REU reu;
};

} // namespace reu_test
