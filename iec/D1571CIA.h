#pragma once

#include "iec/DriveCIA.h"

class Drive;

// The 1571's CIA at $4000: timers, ports and the shift register for the drive's processor, with
// no pin wired to anything; it only interrupts the drive.
class D1571CIA final : public DriveCIA {
public:
    CiaDebugView debugView() const override {
        CiaDebugView view;
        view.chipName = "1571";
        return view;
    }
    void reset() override {
        DriveCIA::reset();
        setPortAInputs(0xFF);
        setPortBInputs(0xFF);
    }
    void irqChanged(bool level) override;

    Drive* drive = nullptr;
};
