#pragma once

#include <string>

// A cartridge's multi-position switches.
class IHasSwitch {
public:
    virtual ~IHasSwitch() = default;
    virtual int switchCount() const = 0;
    virtual std::string switchName(int index) const = 0;
    // 0 for an index without a switch.
    virtual int positionCount(int index) const = 0;
    virtual int position(int index) const = 0;
    virtual std::string positionName(int index, int position) const = 0;
    // Moves the switch and re-applies the mapping; out-of-range requests do nothing.
    virtual void setPosition(int index, int position) = 0;
};
