#pragma once

#include "machine/MenuViews.h"

// What the early menu overlay may know of the machine, published once per pass. It has no IDE64
// storage: the early overlay offers none.
struct UiStatusSnapshot : UiStatusFields {
    // A program has been loaded and is waiting for, or went through, the automatic start.
    bool programLoaded = false;
};
