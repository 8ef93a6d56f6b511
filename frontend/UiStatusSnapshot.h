#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/MenuViews.h"

struct Ide64SlotView {
    int32_t unit = 0;
    std::string label;
    bool attached = false;
    bool readOnly = false;
    bool dirty = false;
    uint32_t sectorCount = 0;
};

// What the menu overlay may know of the machine, published once per pass.
struct UiStatusSnapshot : UiStatusFields {
    bool programPending = false;
    bool hasIde64 = false;
    std::vector<Ide64SlotView> ide64Slots;
};
