#pragma once

#include "cartridge/ICartridgeHost.h"

// Counts what a cartridge asks of the machine.
struct RecordingHost : ICartridgeHost {
    void warmReset() override { ++warm; }
    void coldReset() override { ++cold; }
    void pulseNMI() override { ++nmi; }
    int warm = 0, cold = 0, nmi = 0;
};
