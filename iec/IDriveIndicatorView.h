#pragma once

#include <vector>

#include "iec/IndicatorLampView.h"

// The lamps a drive shows in the menu.
class IDriveIndicatorView {
public:
    virtual ~IDriveIndicatorView() = default;
    // Clears the list and appends the drive's lamps.
    virtual void indicators(std::vector<IndicatorLampView>& lamps) const = 0;
};
