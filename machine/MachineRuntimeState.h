#pragma once

#include <atomic>
#include <cstdint>

#include "machine/MachineTiming.h"
#include "vocabulary/SidModel.h"
#include "vocabulary/VideoMode.h"

// Pointers to the run-time flags that live in the Computer. running and paused are atomic bytes:
// every write is an atomic exchange, every read an atomic load.
struct MachineRuntimeState {
    std::atomic<uint8_t>* running = nullptr;
    std::atomic<uint8_t>* paused = nullptr;
    VideoMode* videoMode = nullptr;
    SidModel* sidModel = nullptr;
    const MachineTiming** timing = nullptr;
    uint8_t* iecResetPending = nullptr;
    uint8_t* iecResetDone = nullptr;
};
