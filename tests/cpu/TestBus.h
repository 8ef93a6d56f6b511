#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "cpu/CPU.h"
#include "cpu/CPUBus.h"

// A flat 64 KiB RAM that records every access together with the kind the processor published in
// CPU::busAccess while the call ran.
class TestBus : public CPUBus {
public:
    struct Access {
        uint16_t address;
        uint8_t value;
        bool write;
        BusAccessType type;
        bool operator==(const Access&) const = default;
    };

    uint8_t read(uint16_t address) override {
        const uint8_t value = ram[address];
        if (recording) log.push_back({address, value, false, cpu ? cpu->busAccess.type : BusAccessType::None});
        return value;
    }
    void write(uint16_t address, uint8_t value) override {
        ram[address] = value;
        if (recording) log.push_back({address, value, true, cpu ? cpu->busAccess.type : BusAccessType::None});
    }

    void load(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t byte : bytes) ram[address++] = byte;
    }
    void setWord(uint16_t address, uint16_t value) {
        ram[address] = static_cast<uint8_t>(value & 0xFF);
        ram[static_cast<uint16_t>(address + 1)] = static_cast<uint8_t>(value >> 8);
    }

    std::array<uint8_t, 65536> ram{};
    std::vector<Access> log;
    bool recording = false;
    const CPU* cpu = nullptr;
};

// A processor wired to a TestBus and reset through the vector at $FFFC.
struct CpuRig {
    explicit CpuRig(uint16_t resetVector = 0x0200) {
        bus.setWord(0xFFFC, resetVector);
        bus.cpu = &cpu;
        cpu.bus = &bus;
        cpu.irqLine = &irq;
        cpu.reset();
    }

    // Runs ticks until the next instruction boundary; returns the number of ticks taken.
    int step() {
        int ticks = 0;
        do {
            cpu.tick();
            ++ticks;
        } while (cpu.cyclesLeft != 0 && ticks < 64);
        return ticks;
    }

    TestBus bus;
    IRQLine irq;
    CPU cpu;
};
