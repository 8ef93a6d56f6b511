#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "cartridge/ICartridgeHost.h"
#include "machine/JoystickBinding.h"
#include "program/MachineComponents.h"
#include "machine/MachineRomConfig.h"
#include "machine/MachineRuntimeState.h"
#include "machine/MachineTiming.h"
#include "vocabulary/SidModel.h"
#include "vocabulary/VideoMode.h"

// The whole emulated machine: owns every component, wires them once through MachineBuilder, and
// offers what the program's entry and the menu need. Not copyable or movable: every component keeps
// pointers into it.
class Computer : public ICartridgeHost {
public:
    // Builds the machine without a host window (frame buffers only): tests, benchmarks.
    struct Headless {};

    Computer();
    explicit Computer(Headless);
    ~Computer() override;
    Computer(const Computer&) = delete;
    Computer& operator=(const Computer&) = delete;

    void warmReset() override;
    void coldReset() override;
    void pulseNMI() override;

    bool saveState(const std::string& path);
    bool loadState(const std::string& path);

    void set1541LoRom(const std::string& path);
    void set1541HiRom(const std::string& path);
    void set1571Rom(const std::string& path);
    void set1581Rom(const std::string& path);
    void setJoystickConfig(int port, const JoystickBinding& binding);
    void setVideoMode(const std::string& text);
    void setSidModel(const std::string& text);
    void openMonitor();

    // Runs the machine until the user quits; true when the run loop ended normally.
    bool boot();

    SidModel sidModel = SidModel::MOS6581;
    VideoMode videoMode = VideoMode::NTSC;
    const MachineTiming* timing = &MachineTiming::ntsc();
    std::atomic<uint8_t> running{1};
    std::atomic<uint8_t> quitRequested{0};
    std::atomic<uint8_t> paused{0};
    uint8_t iecResetPending = 0;
    uint8_t iecResetDone = 0;
    MachineComponents components;
    MachineRomConfig romConfig;
    MachineRuntimeState runtimeState;

private:
    void build(bool headless);
    void shutDownHost() noexcept;
};
