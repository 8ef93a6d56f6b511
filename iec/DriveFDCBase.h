#pragma once

#include <cstdint>

// Pointers into a live floppy controller, for the monitor; reading through them has no side effect.
struct FdcRegisterView {
    const uint8_t* status = nullptr;
    const uint8_t* command = nullptr;
    const uint8_t* track = nullptr;
    const uint8_t* sector = nullptr;
    const uint8_t* data = nullptr;
    const bool* drq = nullptr;
    const bool* intrq = nullptr;
    const uint16_t* sectorLength = nullptr;
    const uint16_t* dataIndex = nullptr;
    const bool* transferActive = nullptr;
    const bool* writeMode = nullptr;
    const int32_t* busyCountdown = nullptr;
};

class DriveFDCBase {
public:
    virtual ~DriveFDCBase() = default;
    virtual bool intrqFlag() const = 0;
    virtual bool drqFlag() const = 0;
    virtual uint16_t sectorSize() const = 0;
    virtual FdcRegisterView registerView() const = 0;
};
