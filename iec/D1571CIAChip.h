#pragma once

#include "iec/D1571CIA.h"

// The CIA the 1571's memory map holds.
using D1571CIAChip = D1571CIA;
