#pragma once

#include <cstdint>
#include <string>

#include "cpu/BusAccess.h"
#include "vocabulary/VideoMode.h"

// The processor's registers and interrupt inputs as the monitor's cpu command shows them.
struct CpuRegisterView {
    uint16_t pc = 0;
    uint8_t sr = 0;
    uint16_t instructionPC = 0;
    uint8_t opcode = 0;
    bool iFlag = false;
    bool irqLineActive = false;
    bool nmiPending = false;
    bool nmiLine = false;
    bool irqSuppress = false;
    bool baHigh = false;
    bool aecHigh = false;
    bool soLine = false;
    uint32_t cyclesLeft = 0;
    uint32_t totalCycles = 0;
};

// The processor's cycle position, its bus cycle in progress and the video chip's raster position.
struct CpuTimingView {
    uint16_t instructionPC = 0;
    uint8_t opcode = 0;
    uint32_t totalCycles = 0;
    uint32_t cyclesLeft = 0;
    uint32_t cyclesPerFrame = 0;
    uint32_t cycleInFrame = 0;
    bool atBoundary = false;
    bool baHigh = false;
    bool aecHigh = false;
    bool halted = false;
    VideoMode videoMode = VideoMode::NTSC;
    uint32_t rasterLine = 0;
    uint32_t rasterDot = 0;
    bool busActive = false;
    BusAccessType busType = BusAccessType::None;
    uint16_t busAddress = 0;
    uint8_t busData = 0;
};

// Processor cycles in one video frame: 65 x 262 on NTSC, 63 x 312 on PAL.
constexpr uint32_t cpuCyclesPerFrame(VideoMode mode) { return mode == VideoMode::NTSC ? 17030 : 19656; }

// Exactly four upper-case hexadecimal digits with leading zeros.
std::string formatHex4(uint16_t value);
