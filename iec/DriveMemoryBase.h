#pragma once

#include "cpu/CPUBus.h"

// The address space of a drive's processor: the processor's bus, plus the step that advances the
// chips of the map and then recomputes the drive processor's interrupt input.
class DriveMemoryBase : public CPUBus {
public:
    ~DriveMemoryBase() override = default;
    virtual void tick(int cycles) { (void)cycles; }
};
