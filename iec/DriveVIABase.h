#pragma once

#include <cstdint>

#include "iec/ViaRegisterView.h"

struct ViaTimerView {
    uint16_t t1Counter = 0;
    uint16_t t1Latch = 0;
    bool t1Running = false;
    bool t1LoadDelay = false;
    bool t1ReloadPending = false;
    bool t1Fired = false;
    bool auxFlag = true;
    uint16_t t2Counter = 0;
    uint16_t t2Latch = 0;
    bool t2Running = false;
    bool t2LoadDelay = false;
    bool t2Fired = false;
    uint8_t t2LatchLow = 0;
};

// A drive's VIA as the drive and the monitor see it.
class DriveVIABase {
public:
    virtual ~DriveVIABase() = default;
    virtual bool irqActive() const = 0;
    virtual ViaRegisterView registerView() const = 0;
    virtual ViaTimerView timerView() const { return {}; }
    // Packed port line states for the monitor; 0 = no port information.
    virtual uint32_t portView() const { return 0; }
    virtual void reset() = 0;
    virtual void tick(uint32_t cycles) = 0;
    virtual void onAttached() {}
    virtual void pcrChanged(uint8_t oldPcr, uint8_t newPcr) {
        (void)oldPcr;
        (void)newPcr;
    }
};
