#pragma once

#include <cstdint>

#include "iec/ViaRegisterView.h"

// What the monitor sees of a drive's VIA. The chips themselves are standalone: the drive memories
// and drives reach their registers, timers, lines and payloads by name, never through this base.
class DriveVIABase {
public:
    virtual ~DriveVIABase() = default;
    virtual bool irqActive() const = 0;
    virtual ViaRegisterView registerView() const = 0;
    // Byte 0 non-zero when the VIA drives disk mechanics; then byte 1 motor, byte 2 lamp, byte 3
    // density zone.
    virtual uint32_t portView() const { return 0; }
};
